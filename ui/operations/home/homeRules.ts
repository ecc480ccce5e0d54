import { hasPermission, type Membership } from '../../foundation/api/me';
import { istanbulDay } from '../../foundation/format/dates';
import type { PayableRow } from '../service-payments/PaymentPick';

const DAY_MS = 86_400_000;

/** Whole calendar days between two Istanbul days (YYYY-MM-DD). */
function dayGap(from: string, to: string): number {
  return Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / DAY_MS);
}

/** Days in the workshop: calendar days in Istanbul, so 23:50 yesterday is one day at 00:10. */
export function daysInWorkshop(openedAt: string | null | undefined, now: Date): number | null {
  if (!openedAt) return null;
  const t = Date.parse(openedAt);
  if (Number.isNaN(t)) return null;
  return Math.max(0, dayGap(istanbulDay(new Date(t)), istanbulDay(now)));
}

export const dayText = (n: number | null) => (n === null ? '—' : n === 0 ? 'Bugün' : `${n} gün`);

/** Days since completion: whole days, floored, never negative; 0 when unknown. */
export function daysSince(completedAt: string | null | undefined, now: Date): number {
  if (!completedAt) return 0;
  const t = Date.parse(completedAt);
  if (Number.isNaN(t)) return 0;
  return Math.max(0, Math.floor((now.getTime() - t) / DAY_MS));
}

export type Bucket = '0-30' | '31-60' | '61-90' | '90+';
export const BUCKETS: [Bucket, string][] = [
  ['0-30', '0–30 gün'],
  ['31-60', '31–60 gün'],
  ['61-90', '61–90 gün'],
  ['90+', '90+ gün'],
];

export function bucketOf(days: number): Bucket {
  return days <= 30 ? '0-30' : days <= 60 ? '31-60' : days <= 90 ? '61-90' : '90+';
}

/** The delay tag: a warning from 31 days, an alarm above 60. */
export function delayTone(days: number): 'warning' | 'alarm' | null {
  return days > 60 ? 'alarm' : days > 30 ? 'warning' : null;
}

export function aging(rows: { days: number; remaining: number }[]): Record<Bucket, { sum: number; count: number }> {
  const out = Object.fromEntries(BUCKETS.map(([b]) => [b, { sum: 0, count: 0 }])) as Record<Bucket, { sum: number; count: number }>;
  for (const r of rows) {
    const b = out[bucketOf(r.days)];
    b.sum += r.remaining;
    b.count += 1;
  }
  return out;
}

export type QuickAction = 'vehicle' | 'customer' | 'quote' | 'payment' | 'expense' | 'stock';
export const QUICK_LABELS: Record<QuickAction, string> = {
  vehicle: 'Araç Ekle',
  customer: 'Yeni Müşteri',
  quote: 'Teklif Oluştur',
  payment: 'Tahsilat Ekle',
  expense: 'Temel Gider Ekle',
  stock: 'Stok Girişi Yap',
};

/** The quick actions in their order, as far as the user may use them. */
export function quickActions(m: Membership | null | undefined, o: { writes: boolean; stockWrites: boolean }): QuickAction[] {
  const owner = m?.role === 'OWNER';
  const can = (w: string) => owner || hasPermission(m, w);
  const finance = can('FINANCIAL_SUMMARY_VIEW');
  const out: QuickAction[] = [];
  if (o.writes) {
    out.push('vehicle', 'customer', 'quote');
    if (finance && can('SERVICE_PAYMENT_MANAGE')) out.push('payment');
    if (finance) out.push('expense');
  }
  if (o.stockWrites) out.push('stock');
  return out;
}

export interface QuoteFacts {
  totalCents?: number | null;
  createdAt: string;
  approvedAt: string | null;
  rejectedAt?: string | null;
}

export interface QuoteSummary {
  waitingCount: number;
  waitingTotal: number;
  approved: number;
  rejected: number;
  decisions: number;
  rate: number | null;
  averageDays: number | null;
}

/** Decisions of the last 30 days, measured from the time of the waiting read. */
export function quoteSummary(waiting: QuoteFacts[], approved: QuoteFacts[], rejected: QuoteFacts[], readAt: number): QuoteSummary {
  const since = readAt - 30 * DAY_MS;
  const recent = (at: string | null | undefined) => at != null && Date.parse(at) >= since;
  const a = approved.filter((q) => recent(q.approvedAt));
  const r = rejected.filter((q) => recent(q.rejectedAt));
  const decisions = a.length + r.length;
  const spans = a.map((q) => (Date.parse(q.approvedAt!) - Date.parse(q.createdAt)) / DAY_MS).filter((x) => !Number.isNaN(x));
  return {
    waitingCount: waiting.length,
    waitingTotal: waiting.reduce((s, q) => s + (q.totalCents ?? 0), 0),
    approved: a.length,
    rejected: r.length,
    decisions,
    rate: decisions > 0 ? Math.round((a.length / decisions) * 100) : null,
    averageDays: spans.length > 0 ? Math.round(spans.reduce((s, x) => s + x, 0) / spans.length) : null,
  };
}

/** A service the payment pick offers: enough to find it and to open its payment form. */
export interface Payable {
  id: string;
  plate: string;
  customer: string;
  title: string;
  number: string | null;
  remaining: number;
}

/**
 * The services a payment can be taken for: the open services on screen that still owe money,
 * then the completed ones waiting for payment, each once.
 */
export function payableServices(open: Payable[], owed: Payable[]): Payable[] {
  const seen = new Set<string>();
  const out: Payable[] = [];
  for (const p of [...open, ...owed]) {
    if (p.remaining <= 0 || seen.has(p.id)) continue;
    seen.add(p.id);
    out.push(p);
  }
  return out;
}

/** A payable service as the shared payment pick takes it. */
export function toPayableRow(p: Payable): PayableRow {
  return { servicePublicId: p.id, number: p.number, title: p.title, remainingAmountCents: p.remaining, vehicle: { plateNumber: p.plate }, customer: { fullName: p.customer } };
}
