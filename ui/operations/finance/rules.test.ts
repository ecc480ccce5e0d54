import { describe, expect, it } from 'vitest';
import { agingBuckets, agingTag, ageDays, containedVat, customerCount, delayText, delayTone, matchesReceivable, overdue, previousMonthStart, receivable, summaryLines } from './rules';

const now = new Date('2026-03-31T12:00:00.000Z');
const daysAgo = (n: number) => new Date(now.getTime() - n * 86_400_000 - 1000).toISOString();

describe('receivable ages', () => {
  it.each([
    [0, 'Yeni', null, 'Bugün'],
    [30, 'Yeni', null, '30 gün'],
    [31, 'Yaklaşıyor', 'warn', '31 gün'],
    [60, 'Yaklaşıyor', 'warn', '60 gün'],
    [61, 'Gecikmiş 61+', 'alarm', '61 gün'],
  ] as const)('%i days: %s', (days, tag, tone, text) => {
    const d = ageDays(daysAgo(days), now);
    expect(d).toBe(days);
    expect(agingTag(d)).toBe(tag);
    expect(delayTone(d)).toBe(tone);
    expect(delayText(d)).toBe(text);
  });

  it('has no age without a completion time, and none below zero', () => {
    expect(ageDays(null, now)).toBeNull();
    expect(ageDays('2026-04-05T00:00:00.000Z', now)).toBe(0);
  });
});

const row = (id: string, days: number, remaining: number, customer: string | null, paid = 0) =>
  receivable(
    {
      servicePublicId: id,
      completedAt: daysAgo(days),
      paidAmountCents: paid,
      paymentStatus: paid > 0 ? 'PARTIAL_PAYMENT' : 'PAYMENT_WAITING',
      remainingAmountCents: remaining,
      totalPriceCents: remaining + paid,
      serviceType: null,
      title: ' ',
      vehicle: { brand: null, model: null, plateNumber: '34 ABC 12', publicId: 'v' },
      ...(customer ? { customer: { publicId: customer, displayName: 'Ayşe Işık', fullName: 'Ayşe Işık' } } : {}),
    },
    now,
  );

describe('receivable figures', () => {
  const rows = [row('a', 5, 100, 'c1'), row('b', 45, 200, 'c1', 50), row('c', 75, 300, 'c2'), row('d', 120, 400, null), row('e', 95, 500, null)];

  it('sums what is left by age bucket', () => {
    expect(agingBuckets(rows)).toEqual([100, 200, 300, 900]);
  });

  it('counts customers once, and rows without one singly', () => {
    expect(customerCount(rows)).toBe(4);
    expect(overdue(rows)).toEqual({ cents: 1200, customers: 3 });
  });

  it('derives the payment state and a dash for a blank title', () => {
    expect(rows[1]).toMatchObject({ state: 'Kısmi Ödeme', service: '—' });
    expect(rows[0]!.state).toBe('Ödeme Bekleniyor');
  });

  it('finds a plate without spaces and a customer in Turkish lower case', () => {
    expect(matchesReceivable(rows[0]!, '34abc')).toBe(true);
    expect(matchesReceivable(rows[0]!, 'AYŞE IŞIK')).toBe(true);
    expect(matchesReceivable(rows[0]!, 'mehmet')).toBe(false);
  });
});

describe('summary lines', () => {
  const figures = {
    completedServiceCount: 3,
    revenueCents: 120_000,
    vatCents: 20_000,
    collectedCents: 90_000,
    collectedByMethodCents: { CASH: 50_000, CARD: 30_000, TRANSFER: 10_000, OTHER: 0 },
    expenseCents: 30_000,
    basicExpenseCents: 10_000,
    basicExpenseCount: 9,
    equipmentExpenseCents: 20_000,
    equipmentExpenseCount: 3,
    expenseVatCents: 4_000,
    expenseWithVatCount: 5,
    costCents: 50_000,
    profitCents: 50_000,
    missingCostCount: 1,
  };

  it('derives sales, expenses, VAT and the net of money in and out', () => {
    const lines = summaryLines(figures);
    expect(lines).toMatchObject({ salesNet: 100_000, salesVat: 20_000, salesTotal: 120_000, expenses: 30_000, cashIn: 90_000, cashOut: -30_000, net: 60_000, missingCost: 1 });
    // 12 expenses of which 5 carry VAT: 7 are left out of the difference.
    expect(lines).toMatchObject({ expenseVat: 4_000, vatDifference: 16_000, withVatCount: 5, withoutVatCount: 7, basicCount: 9, equipmentCount: 3 });
  });

  it('lists money in by method, "Diğer" only when something came in that way', () => {
    expect(summaryLines(figures).methods.map((m) => [m.label, m.cents])).toEqual([
      ['Nakit', 50_000],
      ['Kredi Kartı', 30_000],
      ['IBAN', 10_000],
    ]);
    const other = summaryLines({ ...figures, collectedByMethodCents: { ...figures.collectedByMethodCents, OTHER: 1 } });
    expect(other.methods.at(-1)).toEqual({ key: 'OTHER', label: 'Diğer', cents: 1 });
  });

  it('never counts fewer than none without VAT, and a negative difference stays negative', () => {
    const lines = summaryLines({ ...figures, basicExpenseCount: 1, equipmentExpenseCount: 0, expenseWithVatCount: 2, expenseVatCents: 25_000 });
    expect(lines.withoutVatCount).toBe(0);
    expect(lines.vatDifference).toBe(-5_000);
  });

  it('asks for December of last year in January', () => {
    expect(previousMonthStart('2027-01-15')).toBe('2026-12-01');
    expect(previousMonthStart('2026-07-31')).toBe('2026-06-01');
  });

  it.each([
    [12_000, 2000, 2000],
    [100, 100, 1],
    [3_000_100, 100, 29_704],
  ])('the VAT inside %i at %i bps is %i', (gross, rate, vat) => {
    expect(containedVat(gross, rate)).toBe(vat);
  });
});
