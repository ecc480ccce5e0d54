import { fail } from '../../foundation/api/problem';
import type { QueryRecord } from '../../foundation/api/request';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { istanbulDay } from '../../foundation/format/dates';
import { trLower } from '../../foundation/format/text';
import type { CardDetail, CardMovement, CardRow, IssueRecord, ReceiptRecord, RecentMovement } from './api';
import { receiptLineMoney, saleLineMoney, sumLines, type Currency, type VatMode } from './documentMoney';
import { milliOf, milliText, statusOf, type StockUnit } from './quantity';
import { rate4Of, rateWireText } from './rates';
import { addDemoStockLines, demoServiceRecord } from '../../operations/service-amounts/demo';

// The sample workshop's shelf, kept in memory so the desk and its documents behave outside the
// program as they do against the service. Every value is invented.

interface DemoCard {
  publicId: string;
  name: string;
  brand: string;
  shortCode: string | null;
  sku: string | null;
  unit: StockUnit;
  packageMilli: number;
  onHandMilli: number;
  minMilli: number | null;
  criticalMilli: number | null;
  saleCents: number | null;
  vatBps: number | null;
  avgMicro: bigint | null;
  lastMicro: bigint | null;
  shelf: string | null;
  isActive: boolean;
  updatedAt: string;
}

interface DemoMove extends CardMovement {
  cardId: string;
}

const STAMP = '2026-11-02T08:30:00.000Z';
let counter = 0;
const nextId = (p: string) => `demo-${p}-${++counter}`;

function card(n: number, name: string, brand: string, code: string, unit: StockUnit, pkg: number, onHand: number, min: number, crit: number, costCents: number, saleCents: number, shelf: string): DemoCard {
  const micro = BigInt(costCents) * 1_000_000n;
  return { publicId: `demo-stk-${n}`, name, brand, shortCode: code, sku: `${brand.slice(0, 3).toUpperCase()}-${n}0${n}`, unit, packageMilli: pkg, onHandMilli: onHand, minMilli: min, criticalMilli: crit, saleCents, vatBps: 2000, avgMicro: micro, lastMicro: micro, shelf, isActive: true, updatedAt: STAMP };
}

const cards: DemoCard[] = [
  card(1, 'Motor yağı 5W-30', 'Castrol', 'YAG530', 'LITER', 1000, 38_000, 20_000, 8000, 32_000, 45_000, 'A-01'),
  card(2, 'Yağ filtresi', 'Mann', 'FLT001', 'PIECE', 1000, 12_000, 5000, 2000, 16_500, 28_000, 'B-03'),
  card(3, 'Hava filtresi', 'Bosch', 'FLT002', 'PIECE', 1000, 4000, 5000, 2000, 21_000, 35_000, 'B-04'),
  card(4, 'Polen filtresi', 'Bosch', 'FLT003', 'PIECE', 1000, 1000, 5000, 2000, 14_000, 24_000, 'B-05'),
  card(5, 'Ön fren balatası', 'Brembo', 'FRN001', 'SET', 1000, 3000, 4000, 2000, 115_000, 185_000, 'C-01'),
  card(6, 'Silecek süpürgesi', 'Valeo', 'SLC001', 'PIECE', 1000, 0, 4000, 2000, 18_000, 32_000, 'D-02'),
  card(7, 'Antifriz', 'Petrol Ofisi', 'ANT001', 'LITER', 3000, 15_000, 9000, 3000, 9000, 16_000, 'A-04'),
  card(8, 'Akü 60 Ah', 'Mutlu', 'AKU060', 'PIECE', 1000, 2000, 3000, 1000, 240_000, 345_000, 'E-01'),
];

const daysAgo = (n: number) => istanbulDay(new Date(Date.now() - n * 86_400_000));

const moves: DemoMove[] = cards
  .filter((c) => c.onHandMilli > 0)
  .map((c) => ({
    cardId: c.publicId,
    publicId: nextId('smv'),
    occurredOn: daysAgo(40),
    category: 'COUNT' as const,
    type: 'OPENING_BALANCE',
    quantity: milliText(c.onHandMilli),
    document: { kind: 'ADJUSTMENT', publicId: null, reference: null },
    balanceAfter: milliText(c.onHandMilli),
  }));

const suppliers = [{ publicId: 'demo-sup-1', name: 'Marmara Oto Yedek Parça', phone: null, note: null }];

// The oil came in partly by an invoiced purchase, so its card has a purchase history to show.
const invoices = new Map<string, { supplierName: string | null; documentNo: string | null }>();
{
  const oil = cards[0]!;
  const bought = 20_000;
  const opening = moves.find((m) => m.cardId === oil.publicId)!;
  opening.quantity = milliText(oil.onHandMilli - bought);
  opening.balanceAfter = opening.quantity;
  const receiptId = nextId('src');
  moves.unshift({
    cardId: oil.publicId,
    publicId: nextId('smv'),
    occurredOn: daysAgo(25),
    category: 'IN',
    type: 'PURCHASE_RECEIPT',
    quantity: milliText(bought),
    document: { kind: 'RECEIPT', publicId: receiptId, reference: 'GR-000001' },
    balanceAfter: milliText(oil.onHandMilli),
  });
  invoices.set(receiptId, { supplierName: suppliers[0]!.name, documentNo: 'MRM-2026-0412' });
}

// Where the oil filters went: two finished services of the sample workshop.
const usages: Record<string, { date: string; quantity: string; serviceRecordPublicId: string; serviceNumber: string; plateNumber: string; vehicleLabel: string; vin: string | null }[]> = {
  'demo-stk-2': [
    { date: daysAgo(6), quantity: '1', serviceRecordPublicId: 'demo-srv-4', serviceNumber: 'SRV-20261103-DEMO-000004', plateNumber: '35ZC77', vehicleLabel: 'Toyota Corolla', vin: 'NMTBZ3BE00R000001' },
    { date: daysAgo(19), quantity: '1', serviceRecordPublicId: 'demo-srv-5', serviceNumber: 'SRV-20261101-DEMO-000005', plateNumber: '16EG2045', vehicleLabel: 'Volkswagen Passat', vin: null },
  ],
};
const brands = ['Castrol', 'Mann', 'Bosch', 'Brembo', 'Valeo', 'Petrol Ofisi', 'Mutlu'].map((name, i) => ({ publicId: `demo-brd-${i + 1}`, name, verified: false, groups: [] as string[] }));
let receiptNo = 1;

const microText = (v: bigint | null) => (v === null ? null : `${v / 1_000_000n}.${String(v % 1_000_000n).padStart(6, '0')}`);
const roundDiv = (n: bigint, d: bigint) => (n >= 0n ? (n * 2n + d) / (d * 2n) : -((-n * 2n + d) / (d * 2n)));

function costOf(c: DemoCard, full: boolean) {
  const value = c.avgMicro === null ? null : roundDiv(BigInt(c.onHandMilli) * c.avgMicro, 1_000_000_000n);
  const profit = c.avgMicro === null || c.saleCents === null ? null : BigInt(c.saleCents) - roundDiv(c.avgMicro, 1_000_000n);
  const base = {
    basis: 'TL' as const,
    averageUnitCostCents: microText(c.avgMicro),
    lastPurchaseUnitCostCents: microText(c.lastMicro),
    grossProfitBps: profit === null || !c.saleCents ? null : Number(roundDiv(profit * 10_000n, BigInt(c.saleCents))),
    grossProfitCents: profit === null ? null : String(profit),
    stockValueCents: value === null ? null : String(value),
  };
  return full ? { ...base, targetPurchaseCents: null, fxRateDate: null, fxRateUnavailable: false } : base;
}

const statusOfCard = (c: DemoCard) => statusOf(c.onHandMilli, c.minMilli, c.criticalMilli);

function row(c: DemoCard): CardRow {
  return {
    publicId: c.publicId,
    name: c.name,
    brand: c.brand,
    stockCode: `STK-00000${c.publicId.split('-').pop()}`,
    shortCode: c.shortCode,
    unit: c.unit,
    packageQuantity: milliText(c.packageMilli),
    onHandQuantity: milliText(c.onHandMilli),
    status: statusOfCard(c),
    isActive: c.isActive,
    defaultSaleUnitCents: c.saleCents,
    defaultVatRateBps: c.vatBps,
    defaultPriceIncludesVat: false,
    imageUrl: null,
    cost: costOf(c, false),
  };
}

function detail(c: DemoCard): CardDetail {
  const r = row(c);
  return {
    publicId: c.publicId,
    name: c.name,
    brand: c.brand,
    brandPublicId: brands.find((b) => b.name === c.brand)?.publicId ?? null,
    stockCode: r.stockCode,
    shortCode: c.shortCode,
    sku: c.sku,
    supplierCode: null,
    barcode: null,
    oemCodes: [],
    legacyStockCodes: [],
    equivalentCodes: [],
    category: null,
    description: null,
    imageUrl: null,
    shelfLocation: c.shelf,
    unit: c.unit,
    packageQuantity: r.packageQuantity,
    minStockQuantity: c.minMilli === null ? null : milliText(c.minMilli),
    criticalStockQuantity: c.criticalMilli === null ? null : milliText(c.criticalMilli),
    lastCountedOn: null,
    defaultSaleUnitCents: c.saleCents,
    defaultVatRateBps: c.vatBps,
    defaultPriceIncludesVat: false,
    fxIndexedCost: false,
    catalogStatus: 'KEPT_PRIVATE',
    identityLocked: false,
    isActive: c.isActive,
    status: statusOfCard(c),
    quantities: { onHand: r.onHandQuantity, reserved: '0', available: milliText(Math.max(0, c.onHandMilli)), reservedServiceCount: 0, inTransit: null },
    purchasing: { defaultSupplier: null, alternativeSuppliers: [], leadTimeDays: null, minOrderQuantity: null, suggestedOrderQuantity: null },
    supersededBy: null,
    cost: costOf(c, true) as CardDetail['cost'],
    updatedAt: c.updatedAt,
    updatedBy: { name: 'Mehmet Yılmaz' },
  };
}

const notFound = () => fail({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.', detail: 'Stok kartı bulunamadı.' });
const find = (id: string) => cards.find((c) => c.publicId === id) ?? notFound();
const limitOf = (q: QueryRecord, max: number) => Math.min(max, Number(q.limit ?? max) || max);

function move(c: DemoCard, m: Omit<DemoMove, 'cardId' | 'publicId' | 'balanceAfter'>, milli: number) {
  c.onHandMilli += milli;
  moves.unshift({ ...m, cardId: c.publicId, publicId: nextId('smv'), balanceAfter: milliText(c.onHandMilli) });
}

const CARD = /^\/api\/stock\/cards\/([^/]+)$/;
const CARD_SUB = /^\/api\/stock\/cards\/([^/]+)\/(movements|usages|purchases|adjustments)$/;

function listCards(q: QueryRecord) {
  const text = trLower(q.q ?? '');
  let rows = cards.filter((c) => !text || [c.name, c.brand, c.shortCode, c.sku].some((f) => f && trLower(f).includes(text)));
  if (q.status) rows = rows.filter((c) => statusOfCard(c) === q.status);
  if (q.isActive) rows = rows.filter((c) => String(c.isActive) === q.isActive);
  if (q.sortBy === 'name' || q.sortBy === 'brand' || q.sortBy === 'status') {
    const key = q.sortBy as 'name' | 'brand';
    const k = q.sortBy === 'status' ? statusOfCard : (c: DemoCard) => c[key];
    rows = [...rows].sort((a, b) => k(a).localeCompare(k(b), 'tr') * (q.sortOrder === 'desc' ? -1 : 1));
  }
  const offset = Number(q.offset ?? 0);
  const limit = limitOf(q, 100);
  return { items: rows.slice(offset, offset + limit).map(row), limit, offset, total: rows.length };
}

function summary() {
  const active = cards.filter((c) => c.isActive);
  const counts = { CRITICAL: 0, LOW: 0, OUT_OF_STOCK: 0, SUFFICIENT: 0 };
  let total = 0n;
  for (const c of active) {
    counts[statusOfCard(c)]++;
    if (c.avgMicro !== null) total += roundDiv(BigInt(c.onHandMilli) * c.avgMicro, 1_000_000_000n);
  }
  return { cardCount: active.length, statusCounts: counts, stockValue: { known: true, totalCents: String(total), unknownCardCount: 0 } };
}

function rates(day: string) {
  const offset = Math.max(0, Math.round((Date.now() - Date.parse(`${day}T12:00:00Z`)) / 86_400_000));
  return { date: day, usd: { bulletinDate: day, rate: rateWireText(425_000 - offset * 120) }, eur: { bulletinDate: day, rate: rateWireText(462_500 - offset * 95) } };
}

function receipt(body: Record<string, unknown>): ReceiptRecord {
  const currency = (body.currency ?? 'TRY') as Currency;
  const vatMode = (body.vatMode ?? null) as VatMode | null;
  const rate4 = currency === 'TRY' ? null : rate4Of(body.rate as string | undefined) ?? rate4Of(rates(String(body.rateDate ?? body.occurredOn)).usd.rate);
  const reference = `GR-${String(++receiptNo).padStart(6, '0')}`;
  const publicId = nextId('src');
  const lines = (body.lines as { stockCardPublicId: string; boxCount: string; boxPriceCents: number; vatRateBps?: number }[]).map((l) => {
    const c = find(l.stockCardPublicId);
    const box = milliOf(l.boxCount)!;
    const money = receiptLineMoney(box, l.boxPriceCents, vatMode, l.vatRateBps ?? 0, currency, rate4);
    const qty = Math.round((box * c.packageMilli) / 1000);
    const tlNet = money.tlNet ?? money.net;
    const unitMicro = roundDiv(BigInt(tlNet) * 1_000_000_000n, BigInt(qty));
    c.avgMicro = c.avgMicro === null || c.onHandMilli <= 0 ? unitMicro : roundDiv(BigInt(c.onHandMilli) * c.avgMicro + BigInt(tlNet) * 1_000_000_000n, BigInt(c.onHandMilli + qty));
    c.lastMicro = unitMicro;
    move(c, { occurredOn: String(body.occurredOn), category: 'IN', type: 'PURCHASE_RECEIPT', quantity: milliText(qty), document: { kind: 'RECEIPT', publicId, reference } }, qty);
    return { c, box, l, money, qty, unitMicro };
  });
  const totals = sumLines(lines.map((x) => x.money));
  const fx = currency !== 'TRY';
  return {
    publicId,
    reference,
    clientRequestId: String(body.clientRequestId),
    occurredOn: String(body.occurredOn),
    currency,
    vatMode,
    supplier: null,
    documentNo: (body.documentNo as string | undefined) ?? null,
    note: (body.note as string | undefined) ?? null,
    subtotalCents: totals.tlNet!,
    vatCents: vatMode ? totals.tlTotal! - totals.tlNet! : null,
    totalCents: vatMode ? totals.tlTotal! : totals.tlNet!,
    currencyTotalCents: fx ? totals.total : null,
    currencyVatCents: fx && vatMode ? totals.vat : null,
    fxRate: rate4 === null ? null : rateWireText(rate4),
    fxRateDate: fx ? String(body.rateDate ?? body.occurredOn) : null,
    fxRateSource: fx ? (body.rate ? 'MANUAL' : 'TCMB') : null,
    lines: lines.map(({ c, box, l, money, qty, unitMicro }) => ({
      publicId: nextId('srl'),
      stockCardPublicId: c.publicId,
      stockCode: row(c).stockCode,
      name: c.name,
      brand: c.brand,
      boxCount: milliText(box),
      boxPriceCents: l.boxPriceCents,
      movementQuantity: milliText(qty),
      purchaseCents: money.tlNet!,
      vatRateBps: vatMode ? l.vatRateBps! : null,
      vatCents: vatMode ? money.tlTotal! - money.tlNet! : null,
      currencyNetCents: fx ? money.net : null,
      currencyVatCents: fx && vatMode ? money.total - money.net : null,
      unitCostCents: microText(unitMicro)!,
      usdRate: currency === 'USD' && rate4 !== null ? rateWireText(rate4) : null,
      usdCost: currency === 'USD' ? money.net : null,
      unitCostUsd: null,
      rateDate: fx ? String(body.rateDate ?? body.occurredOn) : null,
    })),
  };
}

let issueNo = 0;

// A sale or wastage leaves the shelf at once; customers are named by their id outside the program.
function issue(body: Record<string, unknown>): IssueRecord {
  const sale = body.reason === 'SALE';
  const publicId = nextId('sis');
  const reference = `${sale ? 'SC' : 'FR'}-${String(++issueNo).padStart(6, '0')}`;
  const lines = (body.lines as { stockCardPublicId: string; quantity: string; unitPriceCents?: number; vatRateBps?: number; priceIncludesVat?: boolean }[]).map((l) => {
    const c = find(l.stockCardPublicId);
    const qty = milliOf(l.quantity)!;
    if (qty > c.onHandMilli) fail({ kind: 'http', status: 422, message: 'Stokta yeterli parça yok.', code: 'STOCK_INSUFFICIENT' });
    return { c, qty, l, money: sale ? saleLineMoney(qty, l.unitPriceCents!, l.priceIncludesVat!, l.vatRateBps!) : null };
  });
  for (const { c, qty } of lines) {
    move(c, { occurredOn: String(body.occurredOn), category: 'OUT', type: sale ? 'SALE_ISSUE' : 'WASTAGE_ISSUE', quantity: milliText(-qty), document: { kind: 'ISSUE', publicId, reference } }, -qty);
  }
  const totals = sale ? sumLines(lines.map((x) => x.money!)) : null;
  return {
    publicId,
    reference,
    clientRequestId: String(body.clientRequestId),
    reason: sale ? 'SALE' : 'WASTAGE',
    occurredOn: String(body.occurredOn),
    customer: sale ? { publicId: String(body.customerPublicId), name: 'Müşteri' } : null,
    wastageReason: sale ? null : String(body.wastageReason),
    note: (body.note as string | undefined) ?? null,
    subtotalCents: totals ? totals.net : null,
    vatCents: totals ? totals.vat : null,
    totalCents: totals ? totals.total : null,
    lines: lines.map(({ c, qty, l, money }) => ({
      publicId: nextId('sil'),
      stockCardPublicId: c.publicId,
      stockCode: row(c).stockCode,
      name: c.name,
      brand: c.brand,
      unit: c.unit,
      quantity: milliText(qty),
      ...(money ? { unitPriceCents: l.unitPriceCents!, vatRateBps: l.vatRateBps!, priceIncludesVat: l.priceIncludesVat!, netCents: money.net, vatCents: money.total - money.net, totalCents: money.total } : {}),
    })),
  };
}

const SERVICE_LINES = /^\/api\/service-records\/([^/]+)\/stock-lines$/;

// Service use: the parts leave the shelf and become lines of the sample visit, at the card's sale price.
function serviceUse(servicePublicId: string, body: Record<string, unknown>) {
  const wanted = (body.lines as { stockCardPublicId: string; quantity: string; offStock?: boolean }[]).map((l) => {
    const c = find(l.stockCardPublicId);
    const qty = milliOf(l.quantity)!;
    if (!l.offStock && qty > c.onHandMilli) fail({ kind: 'http', status: 422, message: 'Stokta yeterli parça yok.', code: 'STOCK_INSUFFICIENT' });
    return { c, qty, offStock: l.offStock === true };
  });
  const answer = addDemoStockLines(
    servicePublicId,
    body.expectedUpdatedAt,
    wanted.map(({ c, qty }) => ({ stockCardPublicId: c.publicId, title: c.name, unit: c.unit, quantity: milliText(qty), unitAmountCents: c.saleCents ?? 0 })),
  );
  const record = demoServiceRecord(servicePublicId);
  const day = istanbulDay(new Date());
  for (const { c, qty, offStock } of wanted) {
    if (offStock) continue;
    const reference = answer.serviceRecord.serviceNumber;
    move(c, { occurredOn: day, category: 'OUT', type: 'SERVICE_USE', quantity: milliText(-qty), document: { kind: 'SERVICE_RECORD', publicId: servicePublicId, reference } }, -qty);
    (usages[c.publicId] ??= []).unshift({
      date: day,
      quantity: milliText(qty),
      serviceRecordPublicId: servicePublicId,
      serviceNumber: reference,
      plateNumber: record?.vehicle?.plateNumber ?? '',
      vehicleLabel: [record?.vehicle?.brand, record?.vehicle?.model].filter(Boolean).join(' '),
      vin: null,
    });
  }
  return answer;
}

export const stockDemo: DemoRoutes = {
  get(path, q) {
    if (path === '/api/stock/cards') return listCards(q);
    if (path === '/api/stock/summary') return summary();
    if (path === '/api/stock/movements/recent') {
      return { items: moves.slice(0, limitOf(q, 50)).map(({ cardId, balanceAfter: _b, ...m }): RecentMovement => ({ ...m, card: { publicId: cardId, name: find(cardId).name, stockCode: row(find(cardId)).stockCode } })) };
    }
    if (path === '/api/stock/brands') return { groups: [], items: brands.filter((b) => !q.q || trLower(b.name).includes(trLower(q.q))) };
    if (path === '/api/stock/suppliers') return { items: suppliers.filter((s) => !q.q || trLower(s.name).includes(trLower(q.q))) };
    if (path === '/api/stock/rates') return rates(String(q.date));
    let m = CARD_SUB.exec(path);
    if (m) {
      const c = find(m[1]!);
      const offset = Number(q.offset ?? 0);
      if (m[2] === 'movements') {
        const all = moves.filter((x) => x.cardId === c.publicId);
        const chosen = q.category ? all.filter((x) => x.category === q.category) : all;
        const counts = { ALL: all.length, IN: all.filter((x) => x.category === 'IN').length, OUT: all.filter((x) => x.category === 'OUT').length, COUNT: all.filter((x) => x.category === 'COUNT').length };
        return { items: chosen.slice(offset, offset + limitOf(q, 100)).map(({ cardId: _c, ...x }) => x), counts, limit: limitOf(q, 100), offset, total: chosen.length };
      }
      if (m[2] === 'usages') {
        const all = usages[c.publicId] ?? [];
        const total = all.reduce((n, u) => n + milliOf(u.quantity)!, 0);
        return { items: all.slice(offset, offset + limitOf(q, 100)), summary: { totalQuantity: milliText(total), monthlyAverageQuantity: milliText(total), last90DaysServiceCount: all.length }, limit: limitOf(q, 100), offset, total: all.length };
      }
      if (m[2] === 'purchases') {
        const items = moves
          .filter((x) => x.cardId === c.publicId && x.type === 'PURCHASE_RECEIPT')
          .map((x) => ({ receiptPublicId: x.document.publicId ?? '', occurredOn: x.occurredOn, quantity: x.quantity, supplierName: invoices.get(x.document.publicId ?? '')?.supplierName ?? null, documentNo: invoices.get(x.document.publicId ?? '')?.documentNo ?? null, reference: x.document.reference, unitCostCents: microText(c.lastMicro) }));
        return { items, limit: limitOf(q, 100), offset, total: items.length };
      }
    }
    m = CARD.exec(path);
    if (m) return detail(find(m[1]!));
    return undefined;
  },
  write(method, path, body) {
    if (method === 'POST' && path === '/api/stock/receipts') return receipt(body);
    if (method === 'POST' && path === '/api/stock/issues') return issue(body);
    const use = SERVICE_LINES.exec(path);
    if (use && method === 'POST') return serviceUse(use[1]!, body);
    if (method === 'POST' && path === '/api/stock/brands') {
      const brand = { publicId: nextId('brd'), name: String(body.name), verified: false, groups: [] };
      brands.push(brand);
      return { brand, created: true };
    }
    if (method === 'POST' && path === '/api/stock/suppliers') {
      const s = { publicId: nextId('sup'), name: String(body.name), phone: null, note: null };
      suppliers.push(s);
      return s;
    }
    if (method === 'POST' && path === '/api/stock/cards') {
      const c: DemoCard = { ...card(cards.length + 1, String(body.name), '', (body.shortCode as string) ?? null, body.unit as StockUnit, milliOf(String(body.packageQuantity))!, 0, 0, 0, 0, 0, (body.shelfLocation as string) ?? ''), minMilli: null, criticalMilli: null, avgMicro: null, lastMicro: null, saleCents: (body.defaultSaleUnitCents as number) ?? null };
      c.publicId = nextId('stk');
      cards.push(c);
      const d = detail(c);
      return { publicId: c.publicId, name: c.name, brand: c.brand, stockCode: d.stockCode, unit: c.unit, packageQuantity: d.packageQuantity, catalogStatus: 'KEPT_PRIVATE', category: null, description: null, imageUrl: null, sku: null };
    }
    let m = CARD.exec(path);
    if (m && method === 'PATCH') {
      const c = find(m[1]!);
      if (body.expectedUpdatedAt !== c.updatedAt) fail({ kind: 'http', status: 409, message: 'Kart bu arada değişti.', code: 'STOCK_CARD_STALE' });
      if (typeof body.isActive === 'boolean') c.isActive = body.isActive;
      if (typeof body.name === 'string') c.name = body.name;
      if ('shelfLocation' in body) c.shelf = (body.shelfLocation as string | null) ?? null;
      if ('shortCode' in body) c.shortCode = (body.shortCode as string | null) ?? null;
      if ('defaultSaleUnitCents' in body) c.saleCents = (body.defaultSaleUnitCents as number | null) ?? null;
      if ('minStockQuantity' in body) c.minMilli = milliOf(body.minStockQuantity as string | null);
      if ('criticalStockQuantity' in body) c.criticalMilli = milliOf(body.criticalStockQuantity as string | null);
      c.updatedAt = new Date().toISOString();
      return detail(c);
    }
    m = CARD_SUB.exec(path);
    if (m && m[2] === 'adjustments' && method === 'POST') {
      const c = find(m[1]!);
      const qty = milliOf(String(body.quantity))!;
      const change = body.kind === 'IN' ? qty : body.kind === 'OUT' ? -qty : qty - c.onHandMilli;
      const publicId = nextId('sad');
      let movement: { publicId: string; type: 'ADJUSTMENT_IN' | 'ADJUSTMENT_OUT' } | null = null;
      if (change !== 0) {
        const type = change > 0 ? 'ADJUSTMENT_IN' : 'ADJUSTMENT_OUT';
        move(c, { occurredOn: String(body.occurredOn), category: body.kind as 'IN' | 'OUT' | 'COUNT', type, quantity: milliText(change), document: { kind: 'ADJUSTMENT', publicId, reference: null } }, change);
        movement = { publicId: moves[0]!.publicId, type };
      }
      return { publicId, stockCardPublicId: c.publicId, clientRequestId: String(body.clientRequestId), kind: body.kind, quantity: milliText(qty), change: milliText(change), note: String(body.note), occurredOn: String(body.occurredOn), movement };
    }
    return undefined;
  },
};
