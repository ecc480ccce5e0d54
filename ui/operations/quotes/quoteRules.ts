import { isWhatsAppPhone } from '../../foundation/api/documents';
import { hasPermission, type Membership } from '../../foundation/api/me';
import { istanbulDay } from '../../foundation/format/dates';
import { trLower } from '../../foundation/format/text';
import { lineReason, shortTitle } from '../service-amounts/blockers';
import type { StoredLine } from '../service-amounts/editableLine';
import type { Quote } from './api';

export type QuoteLine = Quote['items'][number];
export type QuoteStatus = Quote['status'];

// ---- rights --------------------------------------------------------------------------------

export interface QuoteAccess {
  create: boolean;
  delete: boolean;
  start: boolean;
  detach: boolean;
  pdf: boolean;
}

export const NO_QUOTE_ACCESS: QuoteAccess = { create: false, delete: false, start: false, detach: false, pdf: false };
export const FULL_QUOTE_ACCESS: QuoteAccess = { create: true, delete: true, start: true, detach: true, pdf: true };

/** Until the membership is known every right is false. */
export function quoteAccess(m: Membership | null | undefined): QuoteAccess {
  if (!m) return NO_QUOTE_ACCESS;
  const can = (word: string) => hasPermission(m, word);
  return {
    create: can('QUOTE_CREATE'),
    delete: can('QUOTE_CREATE') && m.quoteAccess.delete,
    start: can('SERVICE_CREATE'),
    detach: can('SERVICE_COMMERCIAL_MANAGE') && m.quoteAccess.serviceLink,
    pdf: can('QUOTE_SEND') && m.quoteAccess.share,
  };
}

export interface QuoteRights {
  write: boolean;
  decide: boolean;
  delete: boolean;
  start: boolean;
}

/** What the user may do to this quote; `files` says the host can take photos for a start. */
export function rightsOn(q: Quote, a: QuoteAccess, files: boolean): QuoteRights {
  return {
    write: a.create,
    decide: a.create && q.callerCanEdit,
    delete: a.delete && q.callerCanEdit,
    start: a.start && files && q.vehiclePublicId !== null && (q.vehiclePlateSnapshot?.trim() ?? '') !== '',
  };
}

// ---- money ---------------------------------------------------------------------------------

/** A line's amount: the stored total, else unit amount × quantity; null when neither exists. */
export function lineTotal(l: QuoteLine): number | null {
  if (typeof l.lineTotalCents === 'number') return l.lineTotalCents;
  // A measured quantity can leave half a kuruş: rounded as the service rounds, halves up.
  if (typeof l.unitAmountCents === 'number') return Math.round(l.unitAmountCents * l.quantity);
  return null;
}

export interface Breakdown {
  operations: number;
  parts: number;
  labor: number;
  discount: number;
  vat: number;
  vatOn: boolean;
  /** The VAT row: "KDV (%20)" with its amount when VAT is on; parts whose stock card fixes their
   * VAT carry it with the switch off too, so the amount shows whenever there is one. */
  vatLabel: string;
  vatShown: number | null;
  total: number;
}

/** "%20", or "%18,5" for a rate that is not a whole percent. */
export function percentText(bps: number): string {
  return `%${String(bps / 100).replace('.', ',')}`;
}

export function breakdownOf(q: Quote): Breakdown | null {
  if (typeof q.totalCents !== 'number') return null;
  let operations = 0;
  let parts = 0;
  for (const l of q.items) {
    const t = lineTotal(l);
    if (t === null) return null;
    if (l.lineKind === 'PART') parts += t;
    else operations += t;
  }
  return {
    operations,
    parts,
    labor: q.laborFeeCents ?? 0,
    discount: q.laborDiscountCents ?? 0,
    vat: q.vatAmountCents ?? 0,
    vatOn: q.vatEnabled === true,
    vatLabel: q.vatEnabled === true ? `KDV (${percentText(q.vatRateBps ?? 2000)})` : 'KDV',
    vatShown: q.vatEnabled === true || (q.vatAmountCents ?? 0) !== 0 ? (q.vatAmountCents ?? 0) : null,
    total: q.totalCents,
  };
}

export const DEFAULT_PROFIT_PERCENT = 15;

/** The shop's default profit percent: an integer 0–100, anything else (or nothing) is 15. */
export function profitPercentOf(value: unknown): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 100 ? value : DEFAULT_PROFIT_PERCENT;
}

// Costs and amounts are never negative here, so Math.round is "halves up".
const round = (x: number) => Math.round(x);
const less = (cents: number, p: number) => round((cents * (10000 - 100 * p)) / 10000);

/** One line's estimated cost in kuruş, or null when it cannot be known. */
export function lineCost(l: QuoteLine, p: number): number | null {
  if (l.lineKind !== 'PART') {
    if (typeof l.operationUnitCostCents === 'number') return round(l.quantity * l.operationUnitCostCents);
    const t = lineTotal(l);
    return t === null ? null : less(t, p);
  }
  if (!l.offStock || l.offStockPackCount !== null || l.packageQuantity !== null) return null;
  if (typeof l.offStockUnitCostCents === 'number') return round(l.quantity * l.offStockUnitCostCents);
  if (typeof l.unitAmountCents === 'number') return round(l.quantity * less(l.unitAmountCents, p));
  return null;
}

export interface Profit {
  cost: number;
  profit: number;
}

/** The quote's cost and profit, or null when costs are hidden or any line's cost is unknown. */
export function profitOf(q: Quote, p: number): Profit | null {
  if (!q.costsVisible) return null;
  const b = breakdownOf(q);
  if (!b) return null;
  let cost = 0;
  for (const l of q.items) {
    const c = lineCost(l, p);
    if (c === null) return null;
    cost += c;
  }
  return { cost, profit: Math.max(0, b.operations + b.parts + b.labor - b.discount) - cost };
}

// ---- view ----------------------------------------------------------------------------------

const MONTHS = ['Oca', 'Şub', 'Mar', 'Nis', 'May', 'Haz', 'Tem', 'Ağu', 'Eyl', 'Eki', 'Kas', 'Ara'];

/** "03 Kas 2026" in Istanbul, or "—". */
export function dayText(iso: string | null | undefined): string {
  const d = iso ? new Date(iso) : null;
  if (!d || Number.isNaN(d.getTime())) return '—';
  const [y, m, day] = istanbulDay(d).split('-');
  return `${day} ${MONTHS[Number(m) - 1]} ${y}`;
}

export interface QuoteView {
  id: string;
  number: string;
  status: QuoteStatus;
  statusLabel: string;
  plate: string | null;
  customer: string;
  realCustomer: boolean;
  phone: string | null;
  vehicle: string;
  realVehicle: boolean;
  subject: string | null;
  createdAt: string;
  day: string;
  validity: string | null;
  total: number | null;
  linked: boolean;
}

export function quoteView(q: Quote): QuoteView {
  const plate = q.vehiclePlateSnapshot?.trim() || null;
  const name = q.customerNameSnapshot?.trim() || null;
  const vehicleText = [q.vehicleBrandSnapshot, q.vehicleModelSnapshot, q.vehicleYearSnapshot === null ? null : String(q.vehicleYearSnapshot)]
    .map((v) => v?.trim() ?? '')
    .filter((v) => v !== '')
    .join(' ');
  const first = [...q.items].sort((a, b) => a.sortOrder - b.sortOrder)[0];
  return {
    id: q.publicId,
    number: q.quoteNumber,
    status: q.status,
    statusLabel: q.statusLabel,
    plate,
    customer: name ?? 'Müşterisiz Teklif',
    realCustomer: name !== null,
    phone: q.customerPhoneSnapshot,
    vehicle: vehicleText !== '' ? vehicleText : plate ? '' : 'Araçsız Teklif',
    realVehicle: vehicleText !== '',
    subject: first?.title.trim() || q.note?.trim() || null,
    createdAt: q.createdAt,
    day: dayText(q.createdAt),
    validity: q.status === 'WAITING' ? q.countdownLabel : null,
    total: typeof q.totalCents === 'number' ? q.totalCents : null,
    linked: isLinked(q),
  };
}

export function isLinked(q: Pick<Quote, 'servicePublicId' | 'status'>): boolean {
  return q.servicePublicId !== null || q.status === 'SERVICE_STARTED';
}

export function canWhatsApp(q: Quote): boolean {
  return q.customerPhoneSnapshot !== null && isWhatsAppPhone(q.customerPhoneSnapshot);
}

// ---- period, tabs, KPIs ----------------------------------------------------------------------

export const PERIODS = [
  { days: 7, label: 'Son 7 gün' },
  { days: 14, label: 'Son 14 gün' },
  { days: 30, label: 'Son 30 gün' },
  { days: 90, label: 'Son 3 ay' },
] as const;
export type PeriodDays = (typeof PERIODS)[number]['days'];
export const DEFAULT_PERIOD: PeriodDays = 14;

function dayMinus(day: string, n: number): string {
  const [y, m, d] = day.split('-').map(Number);
  const t = new Date(Date.UTC(y!, m! - 1, d! - n));
  return t.toISOString().slice(0, 10);
}

/** Whether a quote made at `createdAt` falls in the last `days` days, today counted as the first. */
export function inPeriod(createdAt: string, days: number, now: Date): boolean {
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return true;
  return istanbulDay(d) >= dayMinus(istanbulDay(now), days - 1);
}

export type Tab = 'all' | 'waiting' | 'approved' | 'rejected';
export const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'all', label: 'Tümü' },
  { id: 'waiting', label: 'Bekleyen' },
  { id: 'approved', label: 'Onaylanan' },
  { id: 'rejected', label: 'Reddedilen' },
];

export function tabOf(status: QuoteStatus): Exclude<Tab, 'all'> {
  return status === 'WAITING' ? 'waiting' : status === 'REJECTED' ? 'rejected' : 'approved';
}

export interface KpiBucket {
  count: number;
  total: number | null;
  started: number;
}

export interface Kpis {
  waiting: KpiBucket;
  approved: KpiBucket;
  rejected: KpiBucket;
  /** round(approved / decided × 100), or null when nothing was decided. */
  rate: number | null;
  decided: number;
}

export function kpisOf(quotes: readonly Quote[]): Kpis {
  const bucket = (): KpiBucket => ({ count: 0, total: 0, started: 0 });
  const b = { waiting: bucket(), approved: bucket(), rejected: bucket() };
  for (const q of quotes) {
    const k = b[tabOf(q.status)];
    k.count += 1;
    k.total = k.total !== null && typeof q.totalCents === 'number' ? k.total + q.totalCents : null;
    if (q.status === 'SERVICE_STARTED') k.started += 1;
  }
  const decided = b.approved.count + b.rejected.count;
  return { ...b, decided, rate: decided > 0 ? Math.round((b.approved.count / decided) * 100) : null };
}

// ---- sorting -------------------------------------------------------------------------------

export type SortKey = 'number' | 'plate' | 'customer' | 'vehicle' | 'subject' | 'status' | 'date' | 'validity' | 'total';
export interface Sort {
  key: SortKey;
  dir: 'asc' | 'desc';
}
export const DEFAULT_SORT: Sort = { key: 'date', dir: 'desc' };

/** Date toggles; other columns go ascending, descending, then back to the default. */
export function nextSort(s: Sort, key: SortKey): Sort {
  if (key === 'date') return s.key === 'date' && s.dir === 'desc' ? { key, dir: 'asc' } : DEFAULT_SORT;
  if (s.key !== key) return { key, dir: 'asc' };
  return s.dir === 'asc' ? { key, dir: 'desc' } : DEFAULT_SORT;
}

function sortValue(v: QuoteView, key: SortKey): string | number | null {
  switch (key) {
    case 'number':
      return v.number;
    case 'plate':
      return v.plate;
    case 'customer':
      return v.realCustomer ? v.customer : null;
    case 'vehicle':
      return v.realVehicle ? v.vehicle : null;
    case 'subject':
      return v.subject;
    case 'status':
      return v.statusLabel;
    case 'date': {
      const t = new Date(v.createdAt).getTime();
      return Number.isNaN(t) ? null : t;
    }
    case 'validity':
      return v.validity;
    case 'total':
      return v.total;
  }
}

/** Empty values go last whichever way the column runs. */
export function sortViews(rows: readonly QuoteView[], s: Sort): QuoteView[] {
  const sign = s.dir === 'asc' ? 1 : -1;
  return [...rows].sort((a, b) => {
    const x = sortValue(a, s.key);
    const y = sortValue(b, s.key);
    if (x === null || x === '') return y === null || y === '' ? 0 : 1;
    if (y === null || y === '') return -1;
    if (typeof x === 'number' && typeof y === 'number') return (x - y) * sign;
    return trLower(String(x)).localeCompare(trLower(String(y)), 'tr') * sign;
  });
}

export const ROW_CAP = 100;

export function footerText(matched: number): string {
  return matched > ROW_CAP
    ? 'İlk 100 teklif gösteriliyor. Diğerlerini bulmak için plaka, müşteri ya da araçla arayın.'
    : `${matched} teklif · Bekleyen ve reddedilen teklifler 14 gün sonra, onaylananlar 3 ay sonra kendiliğinden silinir.`;
}

// ---- editability ----------------------------------------------------------------------------

const MOBILE_TAIL = 'Bu teklif mobil uygulamadan düzenlenir.';

/** A quote line in the shape the line rules read: the same fields, bindings as records. */
export function asStoredLine(l: QuoteLine): StoredLine {
  const ref = (id: string | null) => (id === null ? null : { publicId: id, packageQuantity: l.packageQuantity });
  return {
    catalogProduct: ref(l.catalogProductPublicId),
    catalogProductId: l.catalogProductPublicId,
    createdAt: '',
    id: l.publicId ?? '',
    lineChargeCents: lineTotal(l),
    lineKind: l.lineKind,
    offStock: l.offStock,
    offStockCostMissing: l.offStockCostMissing,
    offStockPackCount: l.offStockPackCount,
    offStockPackPriceCents: l.offStockPackPriceCents,
    offStockUnitCostCents: l.offStockUnitCostCents,
    operationCost: l.operationCost,
    operationCostMissing: l.operationCostMissing,
    operationUnitCostCents: l.operationUnitCostCents,
    packageQuantity: l.packageQuantity,
    partSource: l.partSource,
    priceIncludesVat: l.priceIncludesVat,
    fixedStockVat: l.fixedStockVat,
    publicId: l.publicId,
    quantity: l.quantity,
    salePriceCents: l.unitAmountCents ?? null,
    serviceRecordId: '',
    shopId: '',
    sourceQuoteItemPublicId: null,
    stockCard: ref(l.stockCardPublicId),
    stockCardId: l.stockCardPublicId,
    stockQuantity: l.stockQuantity,
    title: l.title,
    unit: l.unit,
    unitAmountCents: l.unitAmountCents ?? null,
    updatedAt: '',
    vatRateBps: l.vatRateBps ?? null,
  };
}

export interface QuoteBlocker {
  text: string;
  rows: string[];
  tail: string;
}

export function sortedLines(q: Quote): QuoteLine[] {
  return [...q.items].sort((a, b) => a.sortOrder - b.sortOrder);
}

function unrepresentable(q: Quote): string[] {
  const rows: string[] = [];
  for (const l of sortedLines(q)) {
    const reason = lineReason(asStoredLine(l));
    if (reason) rows.push(`${shortTitle(l.title)}: ${reason}`);
  }
  return rows;
}

const labourMissing = (q: Quote) => typeof q.laborFeeCents !== 'number' || typeof q.laborDiscountCents !== 'number';

/** The first reason, in order, why this quote cannot be edited here. */
export function editBlocker(q: Quote): QuoteBlocker | null {
  const simple = (text: string): QuoteBlocker => ({ text, rows: [], tail: MOBILE_TAIL });
  if (q.status !== 'WAITING' && q.status !== 'APPROVED') return simple('Yalnız bekleyen ya da onaylanmış teklif düzenlenir.');
  if (isLinked(q)) return simple('Teklif bir servise bağlı; tutarları servisle birlikte düzenlenir.');
  if (!q.callerCanEdit) return simple('Bu teklifi düzenleme yetkiniz yok.');
  if (!q.costsVisible) return simple('Maliyetler bu hesapta gizli.');
  if (labourMissing(q)) return simple('İşçilik tutarları okunamadı.');
  const rows = unrepresentable(q);
  if (rows.length > 0) return { text: 'Şu kalemler masaüstünde düzenlenemez:', rows, tail: MOBILE_TAIL };
  return null;
}

export function isEditable(q: Quote, r: QuoteRights): boolean {
  return r.write && !isLinked(q) && editBlocker(q) === null;
}

export function isDuplicable(q: Quote): boolean {
  return !labourMissing(q) && q.costsVisible && unrepresentable(q).length === 0;
}

/** The panel's notice: shown to a writer only when the reason is not hidden costs or rights. */
export function panelBlocker(q: Quote, r: QuoteRights): QuoteBlocker | null {
  if (!r.write || (q.status !== 'WAITING' && q.status !== 'APPROVED') || isLinked(q)) return null;
  const b = editBlocker(q);
  if (!b || b.text === 'Bu teklifi düzenleme yetkiniz yok.' || b.text === 'Maliyetler bu hesapta gizli.') return null;
  return b;
}

// ---- the panel's foot ------------------------------------------------------------------------

export type FootAction = 'goService' | 'detach' | 'delete' | 'approve' | 'start' | 'edit' | 'duplicate' | 'reject';

export interface Foot {
  primary: FootAction | null;
  menu: FootAction[];
  note: string | null;
}

/** Which actions the panel's foot offers for this quote and these rights. */
export function footOf(q: Quote, r: QuoteRights, a: QuoteAccess): Foot {
  const none: Foot = { primary: null, menu: [], note: null };
  if (isLinked(q)) {
    const menu: FootAction[] = [];
    if (r.write && a.detach && q.servicePublicId !== null) menu.push('detach');
    if (r.write && r.delete) menu.push('delete');
    const note = r.write && menu.length === 0 ? 'Bu teklifte yapabileceğiniz başka işlem yok.' : null;
    return { primary: q.servicePublicId !== null ? 'goService' : null, menu, note };
  }
  if (q.status === 'REJECTED') {
    if (r.delete) return { ...none, primary: 'delete' };
    return r.write ? { ...none, note: 'Reddedilen teklifi yalnız yetkili kullanıcı silebilir.' } : none;
  }
  if (q.status !== 'WAITING' && q.status !== 'APPROVED') return none;
  if (!r.write) return q.status === 'APPROVED' && r.start ? { ...none, primary: 'start' } : none;
  const primary: FootAction | null = q.status === 'WAITING' ? (r.decide ? 'approve' : null) : r.start ? 'start' : null;
  const menu: FootAction[] = [];
  if (isEditable(q, r)) menu.push('edit');
  if (isDuplicable(q)) menu.push('duplicate');
  if (q.status === 'WAITING' && r.decide) menu.push('reject');
  if (r.delete) menu.push('delete');
  return { primary, menu, note: null };
}
