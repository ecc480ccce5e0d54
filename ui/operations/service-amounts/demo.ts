import { fail } from '../../foundation/api/problem';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import type { Service } from '../services/api';
import { DEMO_SERVICE_RECORDS } from '../services/demo';
import { storedLine } from './fixtures';
import { lineAmount, storedThousandths } from './lineMath';
import type { PartSearchItem } from './api';

// The sample workshop's amounts and payments, kept in memory for the page outside the program.
// It answers the same paths as the service so the panels run the very code they run for real;
// paths it does not serve are left to the other features' sample routes.

interface DemoPaymentRow {
  amountCents: number;
  attachment: null;
  createdAt: string;
  editable: boolean;
  note: string | null;
  paymentMethod: 'CASH' | 'CARD' | 'TRANSFER' | null;
  publicId: string;
}

interface Entry {
  record: Service;
  rows: DemoPaymentRow[];
}

const DEMO_PARTS: PartSearchItem[] = [
  part('card_oil5w30', 'Motor yağı 5W-30', 'Castrol', 'YAG-530', 'LITER', '42.5', '4'),
  part('card_oilfltr', 'Yağ filtresi', 'Mann', 'FLT-110', 'PIECE', '12', null),
  part('card_airfltr', 'Hava filtresi', 'Bosch', 'FLT-220', 'PIECE', '0', null, '2'),
  part('card_padfrnt', 'Ön fren balatası', 'Brembo', 'FRN-301', 'SET', '6', null),
  part('card_antifrz', 'Antifriz', 'Prestone', 'SOG-010', 'LITER', '18', '3'),
];

function part(id: string, name: string, brand: string, code: string, unit: PartSearchItem['unit'], available: string, pack: string | null, shortfall: string | null = null): PartSearchItem {
  return {
    availableQuantity: available,
    brand,
    defaultSaleUnitCents: 45_000,
    defaultVatRateBps: null,
    galleryImageUrl: null,
    imageUrl: null,
    kind: 'SHOP_CARD',
    name,
    packageQuantity: pack,
    publicId: id,
    shortfallQuantity: shortfall,
    sku: code,
    source: 'SHOP_CARD',
    stockCode: code,
    unit,
  };
}

/** Sample lines for a demo record that arrives without any, so the editor has something to show. */
export function demoLines(id: string): Service['items'] {
  const base = { serviceRecordId: id, shopId: 'demo-shop' };
  return [
    storedLine({ ...base, id: `${id}-1`, publicId: 'sli_demo0001', title: 'Periyodik bakım işçiliği', unitAmountCents: 120_000, lineChargeCents: 120_000 }),
    storedLine({ ...base, id: `${id}-2`, publicId: 'sli_demo0002', lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_oil5w30', packageQuantity: '4' }, stockCardId: 'card_oil5w30', unit: 'LITER', stockQuantity: '4.5', quantity: 1, title: 'Motor yağı 5W-30', unitAmountCents: 42_000, lineChargeCents: 189_000 }),
    storedLine({ ...base, id: `${id}-3`, publicId: 'sli_demo0003', lineKind: 'PART', partSource: 'MANUAL', title: 'Silecek süpürgesi', quantity: 2, unitAmountCents: 35_000, lineChargeCents: 70_000, offStock: true, offStockUnitCostCents: 22_000 }),
  ];
}

function chargeOf(l: Service['items'][number]): number {
  const price = l.unitAmountCents ?? 0;
  const measured = l.lineKind === 'PART' && (l.unit === 'LITER' || l.unit === 'KILOGRAM');
  return measured ? lineAmount(true, storedThousandths(l.stockQuantity) ?? 0, price) : lineAmount(false, l.quantity, price);
}

function settle(e: Entry): void {
  const r = e.record;
  for (const l of r.items) l.lineChargeCents = chargeOf(l);
  const sub = r.items.reduce((s, l) => s + (l.lineChargeCents ?? 0), 0) + Math.max(0, (r.laborChargeCents ?? 0) - (r.laborDiscountCents ?? 0));
  const rate = r.vatRateBps ?? 2000;
  const vat = r.vatEnabled ? Math.floor((sub * rate + 5000) / 10000) : 0;
  const total = sub + vat;
  const paid = e.rows.reduce((s, p) => s + p.amountCents, 0);
  r.vatAmountCents = vat;
  r.totalPriceCents = total;
  r.finalTotalCents = total;
  r.paidAmountCents = paid;
  r.remainingAmountCents = Math.max(0, total - paid);
  r.overpaidAmountCents = Math.max(0, paid - total);
  r.paymentStatus = paid === 0 ? 'PAYMENT_WAITING' : paid >= total ? 'PAID' : 'PARTIAL_PAYMENT';
  if (r.status === 'IN_PROGRESS') r.commercialEditLock = paid > 0 ? 'discount' : 'full';
}

let clock = Date.parse('2026-11-03T10:00:00.000Z');
function stamp(): string {
  clock += 1000;
  return new Date(clock).toISOString();
}

const store = new Map<string, Entry>();

/** Takes a demo record into the store once; later reads answer from the store. */
export function registerDemoService(record: Service): void {
  if (store.has(record.publicId)) return;
  const copy: Service = structuredClone(record);
  if (copy.items.length === 0 && copy.status !== 'CANCELLED') copy.items = demoLines(copy.publicId);
  const rows: DemoPaymentRow[] = [];
  if ((copy.paidAmountCents ?? 0) > 0) {
    rows.push({ amountCents: copy.paidAmountCents!, attachment: null, createdAt: copy.updatedAt, editable: true, note: null, paymentMethod: 'CASH', publicId: `pay_${copy.publicId}_1` });
  }
  const entry = { record: copy, rows };
  settle(entry);
  store.set(copy.publicId, entry);
}

export function demoServiceRecord(id: string): Service | null {
  const e = store.get(id);
  return e ? structuredClone(e.record) : null;
}

const notFound = () => fail({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.' });
const stale = () => fail({ kind: 'http', status: 409, message: 'Kayıt bu arada değişti.', code: 'STALE_RECORD' });

const RECORD_PATH = /^\/api\/service-records\/([^/]+)(.*)$/;

function entryOf(m: RegExpExecArray): { entry: Entry; rest: string } {
  // A sample record asked for before any screen showed it (a receivable opened on the finance
  // screen) is taken in on its first read.
  const sample = store.has(m[1]!) ? undefined : DEMO_SERVICE_RECORDS.find((s) => s.publicId === m[1]);
  if (sample) registerDemoService(sample);
  const entry = store.get(m[1]!);
  if (!entry) notFound();
  return { entry: entry!, rest: m[2]! };
}

function workspace(e: Entry) {
  const r = e.record;
  return {
    publicId: r.publicId,
    status: r.status,
    updatedAt: r.updatedAt,
    finalTotalCents: r.finalTotalCents ?? 0,
    paidAmountCents: r.paidAmountCents ?? 0,
    remainingAmountCents: r.remainingAmountCents ?? 0,
    overpaidAmountCents: r.overpaidAmountCents ?? 0,
    paymentStatus: r.paymentStatus,
    paymentRows: e.rows,
    completionDraft: null,
  };
}

const lira = (text: unknown) => Math.round(Number(text) * 100);
let seq = 0;

function applyDraft(e: Entry, body: Record<string, unknown>): void {
  const r = e.record;
  const items = body.items as Record<string, unknown>[];
  r.items = items.map((it) => {
    seq += 1;
    const old = r.items.find((l) => l.publicId === it.publicId);
    const isPart = it.lineKind === 'PART';
    const cardId = (it.stockCardPublicId as string | undefined) ?? null;
    const cost = isPart ? it.offStockUnitCost : it.operationUnitCost;
    return storedLine({
      ...(old ?? {}),
      id: old?.id ?? `${r.publicId}-n${seq}`,
      publicId: (it.publicId as string | null) ?? `sli_dm${String(seq).padStart(6, '0')}`,
      serviceRecordId: r.publicId,
      title: it.title as string,
      quantity: Number(it.quantity),
      unitAmountCents: lira(it.unitAmount),
      lineKind: it.lineKind as string,
      partSource: isPart ? (it.partSource as string) : null,
      stockCard: cardId ? { publicId: cardId, packageQuantity: null } : null,
      stockCardId: cardId,
      unit: isPart ? ((it.unit as string | undefined) ?? null) : null,
      stockQuantity: (it.stockQuantity as string | undefined) ?? null,
      offStock: isPart && it.offStock === true,
      operationCost: !isPart && it.operationCost === true,
      offStockUnitCostCents: isPart && typeof cost === 'string' && cost !== '' ? lira(cost) : isPart && it.offStockCostCleared ? null : old?.offStockUnitCostCents,
      operationUnitCostCents: !isPart && typeof cost === 'string' && cost !== '' ? lira(cost) : !isPart && it.operationCost === false ? null : old?.operationUnitCostCents,
      priceIncludesVat: it.priceIncludesVat === true,
      vatRateBps: (it.vatRateBps as number | undefined) ?? null,
      fixedStockVat: it.vatRateBps !== undefined ? true : undefined,
      createdAt: old?.createdAt ?? r.updatedAt,
      updatedAt: r.updatedAt,
    });
  });
  r.laborChargeCents = lira(body.laborCharge);
  r.laborDiscountCents = lira(body.discountCharge);
  if (typeof body.vatEnabled === 'boolean') r.vatEnabled = body.vatEnabled;
}

function paymentAnswer(e: Entry) {
  return { paidAmountCents: e.record.paidAmountCents ?? 0, paymentStatus: e.record.paymentStatus };
}

async function demoGet(path: string, query: Record<string, string | null | undefined>): Promise<unknown> {
  await new Promise((r) => setTimeout(r, 120));
  if (path === '/api/stock/search') {
    const q = (query.q ?? '').toLocaleLowerCase('tr-TR');
    const items = DEMO_PARTS.filter((p) => `${p.name} ${p.brand} ${p.sku}`.toLocaleLowerCase('tr-TR').includes(q));
    return { items, nextCursor: null };
  }
  if (path === '/api/commercial-lines/vat-rule') return { cardVatRuleEnabled: false };
  const m = RECORD_PATH.exec(path);
  if (!m) return undefined;
  const { entry, rest } = entryOf(m);
  if (rest === '') return structuredClone(entry.record);
  if (rest === '/workspace') return structuredClone(workspace(entry));
  return notFound();
}

/** A shelf part put on a sample visit by the stock desk, priced as the desk priced it. */
export interface DemoStockLine {
  stockCardPublicId: string;
  title: string;
  unit: string;
  quantity: string;
  unitAmountCents: number;
}

/** Parts taken from the shelf onto a sample visit: the stock desk's "service use". */
export function addDemoStockLines(servicePublicId: string, expectedUpdatedAt: unknown, lines: readonly DemoStockLine[]) {
  const { entry } = entryOf(RECORD_PATH.exec(`/api/service-records/${servicePublicId}`)!);
  const r = entry.record;
  if (r.status !== 'IN_PROGRESS') fail({ kind: 'http', status: 409, message: 'Servis açık değil.', code: 'SERVICE_NOT_OPEN' });
  if (typeof expectedUpdatedAt === 'string' && expectedUpdatedAt !== r.updatedAt) stale();
  r.updatedAt = stamp();
  const added = lines.map((l) => {
    seq += 1;
    const measured = l.unit === 'LITER' || l.unit === 'KILOGRAM';
    const line = storedLine({
      id: `${r.publicId}-n${seq}`,
      publicId: `sli_dm${String(seq).padStart(6, '0')}`,
      serviceRecordId: r.publicId,
      title: l.title,
      quantity: measured ? 1 : Number(l.quantity),
      unitAmountCents: l.unitAmountCents,
      lineKind: 'PART',
      partSource: 'SHOP_CARD',
      stockCard: { publicId: l.stockCardPublicId, packageQuantity: null },
      stockCardId: l.stockCardPublicId,
      unit: l.unit,
      stockQuantity: measured ? l.quantity : null,
      createdAt: r.updatedAt,
      updatedAt: r.updatedAt,
    });
    r.items.push(line);
    return line;
  });
  settle(entry);
  return {
    lines: added.map((l) => ({ publicId: l.publicId, stockCardPublicId: l.stockCardId!, title: l.title, unit: l.unit, quantity: lines.find((x) => x.stockCardPublicId === l.stockCardId)!.quantity, unitAmountCents: l.unitAmountCents ?? 0, lineTotalCents: l.lineChargeCents ?? 0 })),
    serviceRecord: { publicId: r.publicId, serviceNumber: r.serviceNumber, totalPriceCents: r.totalPriceCents ?? 0, updatedAt: r.updatedAt },
  };
}

async function demoWrite(method: string, path: string, body: Record<string, unknown>): Promise<unknown> {
  const m = RECORD_PATH.exec(path);
  // The stock desk answers for its own write, which takes parts off its shelf.
  if (!m || m[2] === '/stock-lines') return undefined;
  await new Promise((r) => setTimeout(r, 200));
  const { entry, rest } = entryOf(m);
  const r = entry.record;
  const expected = body.expectedUpdatedAt;
  if (typeof expected === 'string' && expected !== r.updatedAt) stale();
  if (method === 'PUT' && rest === '/exit-draft') {
    applyDraft(entry, body);
  } else if (method === 'POST' && rest === '/payment-rows') {
    seq += 1;
    entry.rows.push({
      amountCents: body.amountCents as number,
      attachment: null,
      createdAt: stamp(),
      editable: true,
      note: (body.note as string | undefined) ?? null,
      paymentMethod: body.paymentMethod as DemoPaymentRow['paymentMethod'],
      publicId: `pay_dm${seq}`,
    });
  } else if (rest.startsWith('/payment-rows/')) {
    const rowId = rest.slice('/payment-rows/'.length);
    const row = entry.rows.find((p) => p.publicId === rowId);
    if (!row) notFound();
    if (method === 'DELETE') entry.rows = entry.rows.filter((p) => p !== row);
    else {
      row!.amountCents = body.amountCents as number;
      if (body.paymentMethod !== undefined) row!.paymentMethod = body.paymentMethod as DemoPaymentRow['paymentMethod'];
      if (body.note !== undefined) row!.note = body.note as string | null;
    }
  } else if (method === 'POST' && rest === '/complete') {
    r.status = 'COMPLETED';
    r.serviceCategory = body.serviceCategory as string;
    r.completionClientRequestId = body.completionClientRequestId as string;
    r.commercialEditLock = 'locked';
    r.completedAt = stamp();
  } else {
    notFound();
  }
  r.updatedAt = stamp();
  settle(entry);
  if (rest === '/complete') return { publicId: r.publicId, status: r.status, updatedAt: r.updatedAt, completionClientRequestId: r.completionClientRequestId };
  if (rest === '/exit-draft') return { publicId: r.publicId, status: r.status, updatedAt: r.updatedAt };
  return paymentAnswer(entry);
}

/** The amounts, payments and completion of the sample visits, kept in memory. */
export const serviceAmountsDemo: DemoRoutes = { get: (path, query) => demoGet(path, query), write: demoWrite };
