import { fail } from '../../foundation/api/problem';
import type { QueryRecord, WriteMethod } from '../../foundation/api/request';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { istanbulDay } from '../../foundation/format/dates';
import { kurus, type Kurus } from '../../foundation/format/money';
import { lineAmount, storedThousandths } from '../service-amounts/lineMath';
import type { Quote, QuoteItemBody } from './api';
import { quoteLine, quoteRecord } from './fixtures';
import type { QuoteLine } from './quoteRules';

// The sample workshop's quotes, kept in memory for the page outside the program. They answer
// the same paths as the service so the screen runs the very code it runs for real. Each is
// dated from its number, and the numbers are counted back from today so the default period
// shows them.

const DAY_MS = 86_400_000;
const SHOP = 'Kuzey Oto Servis';

interface Seed {
  id: string;
  daysAgo: number;
  status: Quote['status'];
  customer: { id: string; name: string; phone: string | null } | null;
  vehicle: { id: string; plate: string; brand: string; model: string; year: number } | null;
  lines: Partial<QuoteLine>[];
  labor: number;
  service?: { id: string; number: string };
}

const SEEDS: Seed[] = [
  {
    id: 'demo-quo-1',
    daysAgo: 1,
    status: 'WAITING',
    customer: { id: 'demo-cus-5', name: 'İbrahim Güneş', phone: '+905050005505' },
    vehicle: { id: 'demo-veh-5', plate: '16EG2045', brand: 'Volkswagen', model: 'Passat', year: 2017 },
    lines: [
      { title: 'Triger seti değişimi', unitAmountCents: 450_000 },
      { title: 'Triger seti', lineKind: 'PART', partSource: 'MANUAL', offStock: true, offStockUnitCostCents: 280_000, unitAmountCents: 390_000 },
    ],
    labor: 100_000,
  },
  {
    id: 'demo-quo-2',
    daysAgo: 2,
    status: 'APPROVED',
    customer: { id: 'demo-cus-6', name: 'Ilgaz Turizm Ltd. Şti.', phone: null },
    vehicle: { id: 'demo-veh-6', plate: '34TUR61', brand: 'Mercedes-Benz', model: 'Sprinter', year: 2022 },
    lines: [
      { title: 'Ön fren diski ve balata', unitAmountCents: 1_220_000 },
      { title: 'Fren hidroliği', lineKind: 'PART', partSource: 'MANUAL', offStock: true, quantity: 2, unitAmountCents: 150_000 },
    ],
    labor: 0,
  },
  {
    id: 'demo-quo-3',
    daysAgo: 4,
    status: 'REJECTED',
    customer: { id: 'demo-cus-2', name: 'Mehmet Öztürk', phone: '+905330002202' },
    vehicle: { id: 'demo-veh-2', plate: '06KL4521', brand: 'Fiat', model: 'Egea', year: 2021 },
    lines: [{ title: 'Klima bakımı', unitAmountCents: 310_000 }],
    labor: 0,
  },
  {
    id: 'demo-quo-4',
    daysAgo: 6,
    status: 'SERVICE_STARTED',
    customer: { id: 'demo-cus-1', name: 'Ayşe Yıldırım', phone: '+905320001101' },
    vehicle: { id: 'demo-veh-1', plate: '34ABC123', brand: 'Renault', model: 'Clio', year: 2019 },
    lines: [{ title: 'Periyodik bakım', unitAmountCents: 420_000 }],
    labor: 0,
    service: { id: 'demo-srv-1', number: 'SRV-DEMO-000001' },
  },
  {
    id: 'demo-quo-5',
    daysAgo: 0,
    status: 'WAITING',
    customer: null,
    vehicle: null,
    lines: [{ title: 'Lastik değişimi (4 adet)', quantity: 4, unitAmountCents: 25_000 }],
    labor: 0,
  },
];

const compact = (iso: string) => istanbulDay(new Date(iso)).replaceAll('-', '');

function totals(items: QuoteLine[], labor: number, discount: number, vat: boolean) {
  const net = items.reduce((s, l) => s + (l.lineTotalCents ?? 0), 0) + labor - discount;
  const vatCents = vat ? Math.round((net * 2000) / 10000) : 0;
  return { itemsSubtotalCents: net - labor + discount, vatAmountCents: vatCents, totalCents: net + vatCents };
}

function fromSeed(s: Seed, n: number, now: number): Quote {
  const createdAt = new Date(now - s.daysAgo * DAY_MS).toISOString();
  const items = s.lines.map((l, i) => {
    const line = quoteLine({ publicId: `${s.id}-l${i}`, sortOrder: i, ...l });
    return { ...line, lineTotalCents: (line.unitAmountCents ?? 0) * line.quantity, offStockCostMissing: line.offStock && line.offStockUnitCostCents === undefined };
  });
  const decided = new Date(now - Math.max(0, s.daysAgo - 1) * DAY_MS).toISOString();
  return quoteRecord({
    publicId: s.id,
    quoteNumber: `TEK-${compact(createdAt)}-DEMO-${String(n).padStart(6, '0')}`,
    status: s.status,
    statusLabel: STATUS_LABEL[s.status],
    createdAt,
    updatedAt: createdAt,
    approvedAt: s.status === 'APPROVED' || s.status === 'SERVICE_STARTED' ? decided : null,
    rejectedAt: s.status === 'REJECTED' ? decided : null,
    countdownLabel: s.status === 'WAITING' ? `${14 - s.daysAgo} gün geçerli` : null,
    customerPublicId: s.customer?.id ?? null,
    customerNameSnapshot: s.customer?.name ?? null,
    customerPhoneSnapshot: s.customer?.phone ?? null,
    vehiclePublicId: s.vehicle?.id ?? null,
    vehiclePlateSnapshot: s.vehicle?.plate ?? null,
    vehicleBrandSnapshot: s.vehicle?.brand ?? null,
    vehicleModelSnapshot: s.vehicle?.model ?? null,
    vehicleYearSnapshot: s.vehicle?.year ?? null,
    servicePublicId: s.service?.id ?? null,
    serviceNumber: s.service?.number ?? null,
    serviceStartedAt: s.service ? decided : null,
    shopNameSnapshot: SHOP,
    items,
    laborFeeCents: s.labor,
    laborDiscountCents: 0,
    vatEnabled: true,
    ...totals(items, s.labor, 0, true),
  });
}

const STATUS_LABEL: Record<Quote['status'], string> = { WAITING: 'Bekliyor', APPROVED: 'Onaylandı', REJECTED: 'Reddedildi', SERVICE_STARTED: 'Servise alındı' };

let store: Quote[] | null = null;
let seq = 0;
const created = new Map<string, string>();

function quotes(): Quote[] {
  if (!store) {
    const now = Date.now();
    store = SEEDS.map((s, i) => fromSeed(s, i + 1, now));
    seq = store.length;
  }
  return store;
}

/** Back to the sample as it was; tests start from it. */
export function resetDemoQuotes(): void {
  store = null;
  created.clear();
}

function find(id: string): Quote {
  const q = quotes().find((x) => x.publicId === id);
  if (!q) fail({ kind: 'http', status: 404, message: 'Teklif bulunamadı.' });
  return q;
}

function save(q: Quote): Quote {
  const next = { ...q, updatedAt: new Date().toISOString() };
  store = quotes().map((x) => (x.publicId === q.publicId ? next : x));
  return next;
}

function linesOf(items: QuoteItemBody[], id: string): QuoteLine[] {
  return items.map((it, i) => {
    const th = it.stockQuantity === undefined ? null : storedThousandths(it.stockQuantity);
    const total = th === null ? it.quantity * it.unitAmountCents : lineAmount(true, th, it.unitAmountCents);
    return quoteLine({
      publicId: it.publicId ?? `${id}-n${++seq}`,
      sortOrder: i,
      title: it.title,
      lineKind: it.lineKind,
      quantity: it.quantity,
      unitAmountCents: it.unitAmountCents,
      lineTotalCents: total,
      partSource: it.partSource ?? null,
      stockCardPublicId: it.stockCardPublicId ?? null,
      catalogProductPublicId: it.catalogProductPublicId ?? null,
      unit: it.unit ?? null,
      stockQuantity: it.stockQuantity ?? null,
      offStock: it.offStock ?? false,
      offStockUnitCostCents: it.offStockUnitCostCents ?? null,
      offStockCostMissing: it.offStock === true && it.offStockUnitCostCents === undefined,
      operationCost: it.operationCost ?? false,
      operationUnitCostCents: it.operationUnitCostCents ?? null,
      operationCostMissing: it.lineKind === 'OPERATION' && it.operationUnitCostCents === undefined,
      priceIncludesVat: it.priceIncludesVat ?? false,
      fixedStockVat: it.vatRateBps !== undefined ? true : undefined,
      vatRateBps: it.vatRateBps ?? null,
    });
  });
}

function priced(q: Quote, body: Record<string, unknown>): Quote {
  const items = linesOf(body.items as QuoteItemBody[], q.publicId);
  const labor = body.laborFeeCents as number;
  const discount = body.laborDiscountCents as number;
  const vat = body.vatEnabled as boolean;
  return { ...q, items, laborFeeCents: labor, laborDiscountCents: discount, vatEnabled: vat, ...totals(items, labor, discount, vat) };
}

const conflict = (code: string, detail: string) => fail({ kind: 'http', status: 409, message: detail, code, detail });

function demoGet(path: string, query: QueryRecord): unknown {
  if (path === '/api/quotes') {
    const tab = query.tab;
    const status = tab === 'waiting' ? ['WAITING'] : tab === 'approved' ? ['APPROVED', 'SERVICE_STARTED'] : tab === 'rejected' ? ['REJECTED'] : null;
    const search = typeof query.search === 'string' ? query.search.toLocaleLowerCase('tr-TR') : '';
    return quotes().filter(
      (q) =>
        (status === null || status.includes(q.status)) &&
        (query.vehiclePublicId === undefined || q.vehiclePublicId === query.vehiclePublicId) &&
        (search === '' || [q.quoteNumber, q.customerNameSnapshot, q.vehiclePlateSnapshot, q.vehicleBrandSnapshot].some((t) => t?.toLocaleLowerCase('tr-TR').includes(search))),
    );
  }
  const m = /^\/api\/quotes\/([^/]+)$/.exec(path);
  if (m) return find(m[1]!);
  if (path === '/api/shop/business-rules') return { costEntryRequired: false, defaultProfitPercent: 15, requiredFields: { bodyType: false, fuel: false, transmission: false, variant: false, year: false } };
  return undefined;
}

function demoWrite(method: WriteMethod, path: string, body: Record<string, unknown>): unknown {
  if (method === 'POST' && path === '/api/quotes') {
    const key = body.idempotencyKey as string;
    const again = created.get(key);
    if (again) return find(again);
    const n = ++seq;
    const now = new Date().toISOString();
    const id = `demo-quo-${n}`;
    const base = quoteRecord({
      publicId: id,
      quoteNumber: `TEK-${compact(now)}-DEMO-${String(n).padStart(6, '0')}`,
      createdAt: now,
      updatedAt: now,
      countdownLabel: '14 gün geçerli',
      customerPublicId: null,
      customerNameSnapshot: null,
      customerPhoneSnapshot: null,
      vehiclePublicId: null,
      vehiclePlateSnapshot: null,
      vehicleBrandSnapshot: null,
      vehicleModelSnapshot: null,
      vehicleYearSnapshot: null,
      note: (body.note as string | undefined) ?? null,
      shopNameSnapshot: SHOP,
    });
    const q = priced(base, body);
    store = [q, ...quotes()];
    created.set(key, id);
    return q;
  }
  const m = /^\/api\/quotes\/([^/]+)(?:\/(pricing|note|approve|reject))?$/.exec(path);
  if (!m) return undefined;
  const q = find(m[1]!);
  const open = q.status === 'WAITING' || q.status === 'APPROVED';
  switch (m[2]) {
    case 'pricing':
      if (body.expectedUpdatedAt !== q.updatedAt) return conflict('STALE_RECORD', 'Teklif başka bir yerde güncellendi.');
      if (!open || q.servicePublicId) return conflict('QUOTE_NOT_EDITABLE', 'Bu teklif artık düzenlenemez.');
      return save(priced(q, body));
    case 'note':
      return save({ ...q, note: (body.note as string | null) ?? null });
    case 'approve':
      if (q.status !== 'WAITING') return conflict('QUOTE_NOT_WAITING', 'Teklif artık beklemede değil.');
      return save({ ...q, status: 'APPROVED', statusLabel: STATUS_LABEL.APPROVED, approvedAt: new Date().toISOString(), countdownLabel: null });
    case 'reject':
      if (q.status !== 'WAITING') return conflict('QUOTE_NOT_WAITING', 'Teklif artık beklemede değil.');
      return save({ ...q, status: 'REJECTED', statusLabel: STATUS_LABEL.REJECTED, rejectedAt: new Date().toISOString(), countdownLabel: null });
    default:
      if (method !== 'DELETE') return fail({ kind: 'http', status: 404, message: 'Bulunamadı.' });
      store = quotes().filter((x) => x.publicId !== q.publicId);
      return { deleted: true, publicId: q.publicId };
  }
}

/** The quotes' reads and writes outside the program; paths they do not serve are left to others. */
export const quotesDemo: DemoRoutes = { get: demoGet, write: demoWrite };

export interface DemoQuote {
  publicId: string;
  number: string;
  vehicleId: string;
  status: Quote['status'];
  totalCents: Kurus;
}

/** The sample quotes as the start screen and the palette summarise them. */
export const DEMO_QUOTES: readonly DemoQuote[] = quotes().map((q) => ({
  publicId: q.publicId,
  number: q.quoteNumber,
  vehicleId: q.vehiclePublicId ?? '',
  status: q.status,
  totalCents: kurus(q.totalCents ?? 0),
}));
