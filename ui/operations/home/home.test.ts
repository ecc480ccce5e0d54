import { describe, expect, it } from 'vitest';
import type { Membership } from '../../foundation/api/me';
import { aging, bucketOf, dayText, daysInWorkshop, daysSince, delayTone, payableServices, quickActions, quoteSummary, toPayableRow, type Payable } from './homeRules';
import { matchesPayable } from '../service-payments/PaymentPick';

describe('days in the workshop and since completion', () => {
  it.each([
    ['opened 23:50 yesterday, seen at 00:10', '2026-03-09T20:50:00.000Z', '2026-03-09T21:10:00.000Z', '1 gün'],
    ['opened this morning', '2026-03-10T06:00:00.000Z', '2026-03-10T15:00:00.000Z', 'Bugün'],
    ['opened three days ago late at night', '2026-03-07T20:59:00.000Z', '2026-03-10T09:00:00.000Z', '3 gün'],
  ])('%s', (_n, opened, now, text) => expect(dayText(daysInWorkshop(opened, new Date(now)))).toBe(text));

  it('floors the days since completion and never goes below zero', () => {
    const now = new Date('2026-03-10T12:00:00.000Z');
    expect(daysSince('2026-03-09T13:00:00.000Z', now)).toBe(0);
    expect(daysSince('2026-01-08T12:00:00.000Z', now)).toBe(61);
    expect(daysSince('2026-03-11T12:00:00.000Z', now)).toBe(0);
    expect(daysSince(null, now)).toBe(0);
  });
});

describe('aging buckets', () => {
  it.each([
    [0, '0-30', null],
    [30, '0-30', null],
    [31, '31-60', 'warning'],
    [60, '31-60', 'warning'],
    [61, '61-90', 'alarm'],
    [90, '61-90', 'alarm'],
    [91, '90+', 'alarm'],
  ])('%i days is %s', (days, bucket, tone) => {
    expect(bucketOf(days)).toBe(bucket);
    expect(delayTone(days)).toBe(tone);
  });

  it('sums the remaining amounts per bucket', () => {
    const a = aging([
      { days: 5, remaining: 100 },
      { days: 61, remaining: 250 },
      { days: 70, remaining: 50 },
    ]);
    expect(a['0-30']).toEqual({ sum: 100, count: 1 });
    expect(a['61-90']).toEqual({ sum: 300, count: 2 });
    expect(a['90+']).toEqual({ sum: 0, count: 0 });
  });
});

const member = (role: 'OWNER' | 'MECHANIC', permissions: string[]): Membership => ({
  formerStaffRole: null,
  id: 'm',
  isMainOwner: role === 'OWNER',
  permissions,
  quoteAccess: { delete: false, ownScope: false, serviceLink: false, share: false },
  role,
  status: 'ACTIVE',
});

describe('quick actions', () => {
  it.each([
    ['an owner sees every action', member('OWNER', []), { writes: true, stockWrites: true }, ['vehicle', 'customer', 'quote', 'payment', 'expense', 'stock']],
    ['finance without payments gives the expense only', member('MECHANIC', ['FINANCIAL_SUMMARY_VIEW']), { writes: true, stockWrites: false }, ['vehicle', 'customer', 'quote', 'expense']],
    ['payments without finance give neither', member('MECHANIC', ['SERVICE_PAYMENT_MANAGE']), { writes: true, stockWrites: false }, ['vehicle', 'customer', 'quote']],
    ['without writes only the stock entry', member('OWNER', []), { writes: false, stockWrites: true }, ['stock']],
    ['an unknown membership', null, { writes: true, stockWrites: false }, ['vehicle', 'customer', 'quote']],
  ])('%s', (_n, m, o, expected) => expect(quickActions(m, o)).toEqual(expected));
});

describe('quote summary', () => {
  const readAt = Date.parse('2026-03-31T12:00:00.000Z');
  it('takes only the decisions of the last 30 days', () => {
    const s = quoteSummary(
      [
        { totalCents: 1000, createdAt: '2026-03-30T00:00:00.000Z', approvedAt: null },
        { totalCents: null, createdAt: '2026-03-30T00:00:00.000Z', approvedAt: null },
      ],
      [
        { totalCents: 1, createdAt: '2026-03-20T12:00:00.000Z', approvedAt: '2026-03-23T12:00:00.000Z' },
        { totalCents: 1, createdAt: '2026-01-01T00:00:00.000Z', approvedAt: '2026-01-05T00:00:00.000Z' },
      ],
      [{ totalCents: 1, createdAt: '2026-03-01T00:00:00.000Z', approvedAt: null, rejectedAt: '2026-03-15T00:00:00.000Z' }],
      readAt,
    );
    expect(s).toEqual({ waitingCount: 2, waitingTotal: 1000, approved: 1, rejected: 1, decisions: 2, rate: 50, averageDays: 3 });
  });

  it('with no recent decision the rate and the average are unknown', () => {
    const s = quoteSummary([], [], [], readAt);
    expect([s.decisions, s.rate, s.averageDays]).toEqual([0, null, null]);
  });
});

describe('the payment pick', () => {
  const row = (id: string, remaining: number, more: Partial<Payable> = {}): Payable => ({ id, plate: '34 ABC 123', customer: 'Ahmet Yılmaz', title: 'Periyodik bakım', number: null, remaining, ...more });

  it('offers open services that still owe, then completed ones, each once', () => {
    const open = [row('a', 5000), row('paid', 0), row('b', 100)];
    const owed = [row('c', 700), row('a', 5000)];
    expect(payableServices(open, owed).map((p) => p.id)).toEqual(['a', 'b', 'c']);
  });

  const items = [
    row('plate', 1, { plate: '34 KLM 456', customer: 'Ayşe Şahin', title: 'Fren balatası değişimi', number: 'SRV-2026-0012' }),
    row('name', 1, { plate: '06 DEF 789', customer: 'İsmail Işık', title: 'Klima gazı' }),
  ];
  it.each([
    ['', ['plate', 'name']],
    ['34klm', ['plate']],
    ['  34 KLM 456 ', ['plate']],
    ['İSMAİL', ['name']],
    ['ışık', ['name']],
    ['srv-2026-0012', ['plate']],
    ['FREN', ['plate']],
    ['yok böyle', []],
  ])('"%s" finds %j', (query, ids) => expect(items.filter((p) => matchesPayable(toPayableRow(p), query)).map((p) => p.id)).toEqual(ids));
});
