import { trLower } from '../../foundation/format/text';
import { isPartJob, LIST_OFFSET_CAP, type Service, type ServiceListParams } from './api';

export type Tab = 'all' | 'open' | 'done' | 'cancelled';
type Status = Service['status'];

export const TABS: readonly { id: Tab; label: string; status: Status | null }[] = [
  { id: 'all', label: 'Tümü', status: null },
  { id: 'open', label: 'Devam Ediyor', status: 'IN_PROGRESS' },
  { id: 'done', label: 'Tamamlandı', status: 'COMPLETED' },
  { id: 'cancelled', label: 'İptal', status: 'CANCELLED' },
];

export const PAGE_SIZE = 100;

export type Column = 'plate' | 'number' | 'customer' | 'title' | 'status' | 'payment' | 'total' | 'paid' | 'remaining' | 'profit' | 'opened';
export type SortDir = 'asc' | 'desc';
export interface Sort {
  column: Column;
  dir: SortDir;
}

export const DEFAULT_SORT: Sort = { column: 'opened', dir: 'desc' };
const SERVER_SORT: Partial<Record<Column, string>> = { plate: 'plate', status: 'status', opened: 'date' };

export function isServerSorted(c: Column): boolean {
  return Object.hasOwn(SERVER_SORT, c);
}

/** A column the server cannot sort is sortable only once every row is here. */
export function effectiveSort(sort: Sort, allLoaded: boolean): Sort {
  return isServerSorted(sort.column) || allLoaded ? sort : DEFAULT_SORT;
}

/** Ascending, then descending, then back to the default; the default column flips instead. */
export function nextSort(current: Sort, clicked: Column): Sort {
  if (current.column !== clicked) return { column: clicked, dir: clicked === 'opened' ? 'desc' : 'asc' };
  if (current.dir === 'asc') return { column: clicked, dir: 'desc' };
  return clicked === 'opened' ? { column: 'opened', dir: 'asc' } : DEFAULT_SORT;
}

export interface ListFilter {
  tab: Tab;
  search: string;
  customerPublicId: string | null;
  partJobs: boolean;
}

function filterParams(f: Omit<ListFilter, 'tab'>, status: Status | null): ServiceListParams {
  const search = f.search.trim();
  return {
    ...(search ? { search } : {}),
    ...(status ? { status } : { includeCancelled: true }),
    ...(f.customerPublicId ? { customerPublicId: f.customerPublicId } : {}),
    ...(f.partJobs ? { includePartJobs: true } : {}),
  };
}

/** The paged list read, without its offset. */
export function listParams(f: ListFilter, sort: Sort): ServiceListParams {
  const status = TABS.find((t) => t.id === f.tab)!.status;
  const server = SERVER_SORT[sort.column];
  return {
    ...filterParams(f, status),
    limit: PAGE_SIZE,
    // A column sorted here still needs a stable page order from the server.
    ...(server ? { sortBy: server, sortOrder: sort.dir } : { sortBy: 'date', sortOrder: 'desc' }),
  };
}

/** The count behind a tab label: the same filter, one row, only the total is read. */
export function countParams(f: Omit<ListFilter, 'tab'>, status: Status): ServiceListParams {
  return { ...filterParams(f, status), limit: 1 };
}

export interface PageInfo {
  items: readonly unknown[];
  pagination: { total: number };
}

/** Where the next page starts, or undefined when none may be asked for. */
export function nextOffset(pages: readonly PageInfo[]): number | undefined {
  const last = pages[pages.length - 1];
  if (!last || last.items.length === 0) return undefined;
  const loaded = pages.reduce((n, p) => n + p.items.length, 0);
  if (loaded >= last.pagination.total || loaded > LIST_OFFSET_CAP) return undefined;
  return loaded;
}

// ---- rows --------------------------------------------------------------------------------

export type PaymentTag = 'PAYMENT_WAITING' | 'PARTIAL_PAYMENT' | 'PAID';
const PAYMENT_TAGS: readonly PaymentTag[] = ['PAYMENT_WAITING', 'PARTIAL_PAYMENT', 'PAID'];

export interface ListRow {
  id: string;
  plate: string;
  partJob: boolean;
  number: string;
  customer: string;
  title: string;
  status: Status;
  payment: PaymentTag | null;
  total: number | null;
  paid: number | null;
  remaining: number | null;
  profit: number | null;
  opened: string | null;
  openedDayOnly: boolean;
  costsVisible: boolean;
}

export function serviceTotal(s: Pick<Service, 'finalTotalCents' | 'totalPriceCents'>): number | null {
  return s.finalTotalCents ?? s.totalPriceCents ?? null;
}

/** Remaining as the service says, else what the total and payments leave (never below zero). */
export function serviceRemaining(s: Service, total: number | null): number | null {
  if (s.remainingAmountCents !== undefined) return s.remainingAmountCents;
  if (total === null) return null;
  return Math.max(0, total - (s.paidAmountCents ?? 0));
}

export function paymentTag(s: Pick<Service, 'status' | 'paymentStatus'>): PaymentTag | null {
  if (s.status === 'CANCELLED') return null;
  return (PAYMENT_TAGS as readonly string[]).includes(s.paymentStatus) ? (s.paymentStatus as PaymentTag) : null;
}

export function toRow(s: Service): ListRow {
  const part = isPartJob(s);
  const cancelled = s.status === 'CANCELLED';
  const total = cancelled ? null : serviceTotal(s);
  return {
    id: s.publicId,
    plate: (part ? s.partType : s.vehicle?.plateNumber)?.trim() ?? '',
    partJob: part,
    number: s.serviceNumber,
    customer: (part ? s.customer?.displayName : s.vehicle?.customer?.fullName)?.trim() ?? '',
    title: s.title.trim(),
    status: s.status,
    payment: paymentTag(s),
    total,
    paid: cancelled ? null : s.paidAmountCents,
    remaining: cancelled ? null : serviceRemaining(s, total),
    profit: s.costsVisible && !cancelled ? (s.estimatedProfitCents ?? null) : null,
    opened: s.serviceDate ?? s.startedAt,
    openedDayOnly: s.source === 'IMPORTED',
    costsVisible: s.costsVisible,
  };
}

const collator = new Intl.Collator('tr', { numeric: true, sensitivity: 'base' });

function sortValue(r: ListRow, c: Column): string | number | null {
  switch (c) {
    case 'payment':
      return r.payment === null ? null : PAYMENT_TAGS.indexOf(r.payment);
    case 'total':
    case 'paid':
    case 'remaining':
    case 'profit':
      return r[c];
    case 'opened':
      return r.opened ? Date.parse(r.opened) : null;
    default: {
      const t = r[c === 'number' ? 'number' : c];
      return typeof t === 'string' && t !== '' && t !== '—' ? t : null;
    }
  }
}

/** Client order: numbers by value, texts by Turkish collation; empty values last either way. */
export function sortRows(rows: readonly ListRow[], sort: Sort): ListRow[] {
  const sign = sort.dir === 'asc' ? 1 : -1;
  return [...rows].sort((a, b) => {
    const x = sortValue(a, sort.column);
    const y = sortValue(b, sort.column);
    if (x === null || y === null) return x === y ? 0 : x === null ? 1 : -1;
    const d = typeof x === 'number' && typeof y === 'number' ? x - y : collator.compare(String(x), String(y));
    return d * sign;
  });
}

// ---- columns and totals --------------------------------------------------------------------

export const COLUMN_LABELS: Record<Column, string> = {
  plate: 'Plaka',
  number: 'Servis no',
  customer: 'Müşteri',
  title: 'İş',
  status: 'Durum',
  payment: 'Ödeme',
  total: 'Toplam',
  paid: 'Ödenen',
  remaining: 'Kalan',
  profit: 'Kâr',
  opened: 'Açılış',
};

export function listColumns(o: { wide: boolean; money: boolean; profit: boolean }): Column[] {
  const cols: Column[] = ['plate'];
  if (o.wide) cols.push('number');
  cols.push('customer', 'title', 'status', 'payment', 'total');
  if (o.wide && o.money) cols.push('paid', 'remaining');
  if (o.profit) cols.push('profit');
  cols.push('opened');
  return cols;
}

export function showsProfit(rows: readonly ListRow[]): boolean {
  return rows.some((r) => r.status !== 'CANCELLED' && r.costsVisible);
}

export interface Totals {
  count: number;
  total: number | null;
  paid: number | null;
  remaining: number | null;
  profit: number | null;
}

function sumAll(values: readonly (number | null)[]): number | null {
  return values.some((v) => v === null) ? null : values.reduce<number>((n, v) => n + v!, 0);
}

/** Over the rows still in force: a cancelled visit earns and owes nothing. */
export function listTotals(rows: readonly ListRow[]): Totals {
  const live = rows.filter((r) => r.status !== 'CANCELLED');
  const profits = live.map((r) => r.profit).filter((p): p is number => p !== null);
  return {
    count: live.length,
    total: sumAll(live.map((r) => r.total)),
    paid: sumAll(live.map((r) => r.paid)),
    remaining: sumAll(live.map((r) => r.remaining)),
    profit: profits.length === 0 ? null : profits.reduce((n, p) => n + p, 0),
  };
}

export function showsTotals(o: { money: boolean; wide: boolean; allLoaded: boolean; rows: number }): boolean {
  return o.money && o.wide && o.allLoaded && o.rows >= 1 && o.rows <= PAGE_SIZE;
}

// ---- demo ----------------------------------------------------------------------------------

/** The sample list has no server: the tab and the query apply here, in Turkish lower case. */
export function demoMatches(s: Service, tab: Tab, query: string): boolean {
  const status = TABS.find((t) => t.id === tab)!.status;
  if (status && s.status !== status) return false;
  const q = trLower(query.trim());
  if (!q) return true;
  const row = toRow(s);
  const plateCompact = trLower(row.plate.replace(/\s+/g, ''));
  return (
    plateCompact.includes(q.replace(/\s+/g, '')) ||
    [row.customer, row.title, row.number].some((t) => trLower(t).includes(q))
  );
}
