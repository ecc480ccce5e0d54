import { describe, expect, it } from 'vitest';
import { describeEvent, eventTarget, joinDetail, type ReportEvent } from './events';
import { barWidths, dayTitle, inCurrentPeriod, monthChip, pickDay, rangeLabel, shareText, switchType, weekStart } from './periodRules';

describe('periods', () => {
  const today = '2026-12-13'; // a Sunday

  it.each([
    ['2026-12-07', '2026-12-13'],
    ['2026-12-07', '2026-12-07'],
    ['2026-11-30', '2026-12-06'],
    ['2024-02-26', '2024-03-03'], // across a leap day
  ])('the week of %s starts on Monday %s', (monday, day) => expect(weekStart(day)).toBe(monday));

  it.each([
    ['DAY', '2026-12-13', true],
    ['DAY', '2026-12-12', false],
    ['WEEK', '2026-12-07', true],
    ['WEEK', '2026-12-06', false],
    ['MONTH', '2026-12-01', true],
    ['YEAR', '2026-01-01', true],
    ['YEAR', '2025-12-31', false],
  ] as const)('%s %s is current: %s', (type, day, yes) => expect(inCurrentPeriod(type, day, today)).toBe(yes));

  it('switching type keeps the position of a past period', () => {
    const pastWeek = { isCurrent: false, from: '2026-10-25T21:00:00.000Z', earliestDate: '2024-05-10', latestDate: today };
    // The week that starts on Monday 26 October becomes October.
    expect(switchType(pastWeek, 'MONTH')).toEqual({ type: 'MONTH', date: '2026-10-26' });
    expect(switchType(pastWeek, 'YEAR')).toEqual({ type: 'YEAR', date: null });
    // Clamped to the workshop's first day.
    expect(switchType({ ...pastWeek, from: '2024-04-30T21:00:00.000Z' }, 'DAY')).toEqual({ type: 'DAY', date: '2024-05-10' });
    expect(switchType({ ...pastWeek, isCurrent: true }, 'DAY')).toEqual({ type: 'DAY', date: null });
    expect(pickDay('WEEK', '2026-12-08', today)).toEqual({ type: 'WEEK', date: null });
    expect(pickDay('DAY', '2026-12-08', today)).toEqual({ type: 'DAY', date: '2026-12-08' });
  });

  it('names days, month chips and ranges', () => {
    expect(dayTitle('2026-12-13')).toBe('13 Aralık 2026, Pazar');
    expect(monthChip('2026-01-15')).toBe('15 Ocak’a kadar');
    expect(monthChip('2026-02-03')).toBe('3 Şubat’a kadar');
    expect(monthChip('2026-09-09')).toBe('9 Eylül’e kadar');
    expect(monthChip('2026-04-01')).toBe('1 Nisan’a kadar');
    expect(rangeLabel('2025-11-30T21:00:00Z', '2026-01-31T21:00:00Z')).toBe('1 Aralık 2025 – 31 Ocak 2026');
    expect(rangeLabel('2025-12-31T21:00:00Z', '2026-01-31T21:00:00Z')).toBe('1 – 31 Ocak 2026');
    expect(rangeLabel('2025-12-31T21:00:00Z', '2026-02-28T21:00:00Z')).toBe('1 Ocak – 28 Şubat 2026');
    expect(rangeLabel('2026-01-04T21:00:00Z', '2026-01-05T21:00:00Z')).toBe('5 Ocak 2026');
    expect(rangeLabel('2026-09-14T21:00:00Z', '2026-12-13T09:00:00Z', true)).toBe('15 Eylül – 13 Aralık 2026 · bugünden geriye 90 gün');
  });

  it('sizes distribution bars and shares', () => {
    expect(barWidths([200, 100, 1, 0, -5])).toEqual([100, 50, 3, 0, 0]);
    expect(barWidths([0, 0])).toEqual([0, 0]);
    expect(shareText(10, 3749)).toBe('%37');
    expect(shareText(10, 3750)).toBe('%38');
    expect(shareText(-10, 0)).toBeNull();
  });
});

describe('event lines', () => {
  const base: ReportEvent = {
    id: 'e1',
    kind: 'SERVICE_COMPLETED',
    occurredAt: '2026-12-13T09:00:00Z',
    title: 'Periyodik bakım',
    subtitle: 'Ahmet Çelik',
    amountCents: null,
    actorName: 'Emre Kaya',
    customerName: 'Ahmet Çelik',
    customerPublicId: 'c1',
    plateNumber: '34ABC123',
    servicePublicId: 's1',
    quotePublicId: null,
  };

  it.each([
    ['a completion names plate, work and actor', base, '34 ABC 123', 'Periyodik bakım • Ahmet Çelik • Emre Kaya'],
    ['an actor already in the subtitle is not repeated', { ...base, subtitle: 'Emre Kaya ile' }, '34 ABC 123', 'Periyodik bakım • Emre Kaya ile'],
    ['a start without plate', { ...base, kind: 'SERVICE_STARTED', plateNumber: null }, 'Servis başlatıldı', 'Ahmet Çelik'],
    ['a payment', { ...base, kind: 'PAYMENT', title: '1.500,00₺', amountCents: 150000, paymentMethod: 'CARD', subtitle: '34 ABC 123' }, '1.500,00₺ tahsil edildi', 'Kredi Kartı • 34 ABC 123 • Emre Kaya'],
    ['a deleted service payment', { ...base, kind: 'PAYMENT_CORRECTION', title: 'Silinmiş servis · düzeltme', amountCents: -2000, subtitle: null, actorName: null }, 'Silinmiş servis · düzeltme', '-20,00₺'],
    ['a basic expense', { ...base, kind: 'BASIC_EXPENSE', title: 'x', amountCents: 4550, expenseCategory: 'FUEL', paymentMethod: null, subtitle: null, customerName: null }, 'Temel Gider', 'Yakıt • 45,50₺ • Belirtilmemiş • Emre Kaya'],
  ] as const)('%s', (_n, e, title, detail) => expect(describeEvent(e as ReportEvent)).toEqual({ title, detail }));

  it('drops empty, repeated and title-equal parts', () => {
    expect(joinDetail('Servis', ['a • A', '', null, 'servis', 'b • İ', 'i'])).toBe('a • b • İ'); // "i" is "İ" in Turkish lower case
  });

  it('opens the preferred record', () => {
    expect(eventTarget(base)).toEqual({ screen: 'services', id: 's1' });
    expect(eventTarget({ ...base, servicePublicId: null, kind: 'VEHICLE_CREATED', vehiclePublicId: 'v1' })).toEqual({ screen: 'vehicles', id: 'v1' });
    expect(eventTarget({ ...base, servicePublicId: null, kind: 'BASIC_EXPENSE', expensePublicId: 'x1' })).toEqual({ screen: 'finance', id: 'x1' });
    expect(eventTarget({ ...base, servicePublicId: null, customerPublicId: null })).toBeNull();
  });
});

describe('the sample report', () => {
  it.each(['DAY', 'WEEK', 'MONTH', 'YEAR'] as const)('answers a %s report its own description accepts', async (type) => {
    const { dailyReportSchema, monthlySeriesSchema } = await import('./api');
    const { reportsDemo } = await import('./demo');
    const day = dailyReportSchema.parse(await reportsDemo.get!('/api/daily-report', { period: type, date: '2025-06-11' }));
    expect(day.period.type).toBe(type);
    expect(day.period.isCurrent).toBe(false);
    expect(monthlySeriesSchema.parse(await reportsDemo.get!('/api/financial-management/monthly-series', { year: '2025' })).months).toHaveLength(12);
  });
});
