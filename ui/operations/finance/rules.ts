import type { OutstandingPage } from '../../records/customers/api';
import type { MonthlySeries } from './api';

type Row = OutstandingPage['items'][number];

// ---- receivables -------------------------------------------------------------------------------

export type AgingTag = 'Yeni' | 'Yaklaşıyor' | 'Gecikmiş 61+';

/** Whole days since completion, never negative; none without a completion time. */
export function ageDays(completedAt: string | null | undefined, now: Date): number | null {
  if (!completedAt) return null;
  const t = Date.parse(completedAt);
  if (Number.isNaN(t)) return null;
  return Math.max(0, Math.floor((now.getTime() - t) / 86_400_000));
}

export function agingTag(days: number | null): AgingTag | null {
  if (days === null) return null;
  return days <= 30 ? 'Yeni' : days <= 60 ? 'Yaklaşıyor' : 'Gecikmiş 61+';
}

/** The delay cell's tone: warning for 31–60 days, alarm above 60. */
export function delayTone(days: number | null): 'warn' | 'alarm' | null {
  if (days === null || days <= 30) return null;
  return days <= 60 ? 'warn' : 'alarm';
}

export function delayText(days: number | null): string {
  if (days === null) return '—';
  return days === 0 ? 'Bugün' : `${days} gün`;
}

export interface Receivable {
  id: string;
  plate: string;
  partJob: boolean;
  customer: string;
  customerKey: string | null;
  phone: string | null;
  /** Brand and model; none for part jobs. */
  vehicle: string | null;
  broughtByName: string | null;
  broughtByPhone: string | null;
  service: string;
  completedAt: string | null;
  days: number | null;
  total: number;
  paid: number;
  remaining: number;
  tag: AgingTag | null;
  state: 'Kısmi Ödeme' | 'Ödeme Bekleniyor';
}

export function receivable(r: Row, now: Date): Receivable {
  const days = ageDays(r.completedAt, now);
  const partJob = r.vehicle === null;
  return {
    id: r.servicePublicId,
    plate: r.vehicle?.plateNumber ?? r.partType ?? '—',
    partJob,
    customer: r.customer?.displayName ?? r.customer?.fullName ?? '—',
    customerKey: r.customer?.publicId ?? null,
    phone: r.customer?.phone ?? null,
    vehicle: r.vehicle ? [r.vehicle.brand, r.vehicle.model].filter(Boolean).join(' ') || null : null,
    broughtByName: r.broughtByName ?? null,
    broughtByPhone: r.broughtByPhone ?? null,
    service: r.title?.trim() || '—',
    completedAt: r.completedAt ?? null,
    days,
    total: r.totalPriceCents,
    paid: r.paidAmountCents,
    remaining: r.remainingAmountCents,
    tag: agingTag(days),
    state: r.paidAmountCents > 0 ? 'Kısmi Ödeme' : 'Ödeme Bekleniyor',
  };
}

export const BUCKETS = ['0–30 gün', '31–60 gün', '61–90 gün', '90+ gün'] as const;

/** Remaining sums by age; a row without a completion time counts as new. */
export function agingBuckets(rows: Receivable[]): number[] {
  const out = [0, 0, 0, 0];
  for (const r of rows) {
    const d = r.days ?? 0;
    out[d <= 30 ? 0 : d <= 60 ? 1 : d <= 90 ? 2 : 3]! += r.remaining;
  }
  return out;
}

/** Distinct customers; rows without one count singly. */
export function customerCount(rows: Receivable[]): number {
  const keys = new Set<string>();
  let loose = 0;
  for (const r of rows) {
    if (r.customerKey) keys.add(r.customerKey);
    else loose += 1;
  }
  return keys.size + loose;
}

/** Rows older than 60 days: their remaining sum and distinct customers. */
export function overdue(rows: Receivable[]): { cents: number; customers: number } {
  const old = rows.filter((r) => (r.days ?? 0) > 60);
  return { cents: old.reduce((s, r) => s + r.remaining, 0), customers: customerCount(old) };
}

/** Plate without spaces, customer or service, in Turkish lower case. */
export function matchesReceivable(r: Receivable, query: string): boolean {
  const q = query.trim().toLocaleLowerCase('tr').replace(/\s+/g, ' ');
  if (q === '') return true;
  const plate = r.plate.replace(/\s+/g, '').toLocaleLowerCase('tr');
  return plate.includes(q.replace(/\s+/g, '')) || r.customer.toLocaleLowerCase('tr').includes(q) || r.service.toLocaleLowerCase('tr').includes(q);
}

// ---- the monthly or yearly summary ---------------------------------------------------------------

type Figures = MonthlySeries['totals'];

export interface SummaryLines {
  salesNet: number;
  salesVat: number;
  salesTotal: number;
  /** Money in by method, in the order the summary lists them. */
  methods: { key: 'CASH' | 'CARD' | 'TRANSFER' | 'OTHER'; label: string; cents: number }[];
  collected: number;
  basic: number;
  basicCount: number;
  equipment: number;
  equipmentCount: number;
  expenses: number;
  expenseVat: number;
  withVatCount: number;
  withoutVatCount: number;
  vatDifference: number;
  profit: number;
  missingCost: number;
  cashIn: number;
  cashOut: number;
  net: number;
}

const METHOD_LINES = [
  ['CASH', 'Nakit'],
  ['CARD', 'Kredi Kartı'],
  ['TRANSFER', 'IBAN'],
  ['OTHER', 'Diğer'],
] as const;

/** The derived lines of one month's or the year's figures. */
export function summaryLines(f: Figures): SummaryLines {
  const expenses = f.basicExpenseCents + f.equipmentExpenseCents;
  return {
    salesNet: f.revenueCents - f.vatCents,
    salesVat: f.vatCents,
    salesTotal: f.revenueCents,
    // "Diğer" only when something was taken that way: every payment here names its method.
    methods: METHOD_LINES.map(([key, label]) => ({ key, label, cents: f.collectedByMethodCents[key] })).filter((m) => m.key !== 'OTHER' || m.cents !== 0),
    collected: f.collectedCents,
    basic: f.basicExpenseCents,
    basicCount: f.basicExpenseCount,
    equipment: f.equipmentExpenseCents,
    equipmentCount: f.equipmentExpenseCount,
    expenses,
    expenseVat: f.expenseVatCents,
    withVatCount: f.expenseWithVatCount,
    withoutVatCount: Math.max(0, f.basicExpenseCount + f.equipmentExpenseCount - f.expenseWithVatCount),
    vatDifference: f.vatCents - f.expenseVatCents,
    profit: f.profitCents,
    missingCost: f.missingCostCount,
    cashIn: f.collectedCents,
    cashOut: -expenses,
    net: f.collectedCents - expenses,
  };
}

/** "Geçen ay" asks for the first day of the previous month, December of last year in January. */
export function previousMonthStart(today: string): string {
  const [y, m] = today.split('-').map(Number) as [number, number];
  return m === 1 ? `${y - 1}-12-01` : `${y}-${String(m - 1).padStart(2, '0')}-01`;
}

/** The VAT contained in a VAT-inclusive gross, rounded half up. */
export function containedVat(gross: number, rateBps: number): number {
  return Math.floor((2 * gross * rateBps + (10_000 + rateBps)) / (2 * (10_000 + rateBps)));
}

/** The detail's amounts: the payment state once read (it may have moved on), else the row. */
export function receivableAmounts(row: Receivable, state: { finalTotalCents: number; paidAmountCents: number; remainingAmountCents: number } | null): { total: number; paid: number; remaining: number } {
  return state ? { total: state.finalTotalCents, paid: state.paidAmountCents, remaining: state.remainingAmountCents } : { total: row.total, paid: row.paid, remaining: row.remaining };
}
