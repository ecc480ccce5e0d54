import { describe, expect, it } from 'vitest';
import type { MaintenancePeriod } from './api';
import { addMonths, baseOrder, countText, dueGroup, gaugeCounts, matchesSearch, remainingText, statusBadge, whatsAppMaintenance } from './rules';

let n = 0;
function period(over: Partial<MaintenancePeriod> & { days?: number | null; urgency?: MaintenancePeriod['derived']['urgency']; overdue?: boolean } = {}): MaintenancePeriod {
  const { days = 10, urgency = 'approaching', overdue = false, ...rest } = over;
  n += 1;
  return {
    publicId: `bkm-${String(n).padStart(3, '0')}`,
    status: 'active',
    nextMaintenanceDate: '2026-12-20',
    derived: { daysUntil: days, isOverdue: overdue, isApproaching: urgency === 'approaching', urgency },
    vehicle: { publicId: 'veh-1', plateNumber: '34ABC123', brand: 'Fiat', model: 'Egea', year: 2020 },
    customer: { publicId: 'cus-1', fullName: 'Şükrü Işık', phone: '+905320001101' },
    sourceService: null,
    completedService: null,
    createdAt: '2026-01-01T10:00:00.000Z',
    closedAt: null,
    remindersStoppedAt: null,
    ...rest,
  };
}

describe('due state display', () => {
  it.each([
    ['the service says overdue', period({ days: -3, urgency: 'overdue', overdue: true }), 'late', 'Gecikti', '3 gün gecikti', true],
    ['overdue flag alone is enough', period({ days: -1, urgency: 'scheduled', overdue: true }), 'late', 'Gecikti', '1 gün gecikti', true],
    // Grouped by the service's word, not by the screen's own count of days.
    ['due today, approaching', period({ days: 0, urgency: 'approaching' }), 'soon', 'Yaklaşıyor', 'Bugün', false],
    ['due today, yet the service says scheduled', period({ days: 0, urgency: 'scheduled' }), 'planned', 'Planlandı', 'Bugün', false],
    ['far ahead', period({ days: 90, urgency: 'scheduled' }), 'planned', 'Planlandı', '90 gün', false],
    ['unknown days', period({ days: null, urgency: null }), 'planned', 'Planlandı', '—', false],
    ['closed as done elsewhere', period({ status: 'done_elsewhere', days: null, urgency: null }), null, 'Başka yerde yapıldı', '—', false],
    ['closed as replaced', period({ status: 'replaced', days: -5, urgency: 'overdue', overdue: true }), null, 'Yenisi açıldı', '—', false],
  ])('%s', (_name, p, group, badge, remaining, late) => {
    expect(dueGroup(p)).toBe(group);
    expect(statusBadge(p).label).toBe(badge);
    expect(remainingText(p)).toEqual({ text: remaining, late });
  });
});

describe('due-day presets', () => {
  it.each([
    ['2026-01-31', 6, '2026-07-31'],
    ['2026-01-31', 12, '2027-01-31'],
    ['2026-08-31', 6, '2027-02-28'],
    ['2027-08-31', 6, '2028-02-29'],
    ['2026-11-15', 24, '2028-11-15'],
  ])('%s plus %i months is %s', (today, months, expected) => expect(addMonths(today, months)).toBe(expected));
});

describe('list search', () => {
  const p = period();
  it.each([
    ['', true],
    ['34 abc', true],
    ['34abc123', true],
    ['şükrü', true],
    ['ŞÜKRÜ IŞIK', true],
    ['0532 000 11 01', true],
    ['(532) 000-1101', true],
    ['532', true],
    ['0599', false],
    ['ahmet', false],
    ['0533 000 11 01', false],
  ])('"%s" → %s', (q, expected) => expect(matchesSearch(p, q)).toBe(expected));

  it('a customer without a phone is not matched by digits', () => {
    expect(matchesSearch(period({ customer: { publicId: 'c', fullName: 'A', phone: null } }), '0532')).toBe(false);
  });
});

describe('order and gauges', () => {
  it('active periods by due day, then closed ones newest first', () => {
    const a = period({ nextMaintenanceDate: '2026-12-01' });
    const b = period({ nextMaintenanceDate: '2026-11-01' });
    const old = period({ status: 'canceled', closedAt: '2026-01-02T00:00:00.000Z' });
    const recent = period({ status: 'completed', closedAt: '2026-03-02T00:00:00.000Z' });
    expect(baseOrder([old, a, recent, b]).map((p) => p.publicId)).toEqual([b, a, recent, old].map((p) => p.publicId));
  });

  it('a full list marks the group of its latest period and every later one with "+"', () => {
    const late = Array.from({ length: 150 }, (_, i) => period({ days: -1, urgency: 'overdue', overdue: true, nextMaintenanceDate: `2026-01-${String((i % 28) + 1).padStart(2, '0')}` }));
    const soon = Array.from({ length: 50 }, () => period({ days: 5, nextMaintenanceDate: '2026-03-01' }));
    const counts = gaugeCounts([...late, ...soon]);
    expect([countText(counts.late), countText(counts.soon), countText(counts.planned)]).toEqual(['150', '50+', '0+']);
    const partial = gaugeCounts(soon);
    expect(countText(partial.soon)).toBe('50');
  });
});

describe('WhatsApp maintenance message', () => {
  it.each([
    ['34ABC123', '2026-12-20', true],
    ['34 ABC 123', '2026-12-20', true],
    ['34-ABC-123', '2026-12-20', false],
    ['TR 34 ABC 123', '2026-12-20', false],
    ['34ABC123', '2026-02-30', false],
  ])('%s on %s uses the maintenance text: %s', (plate, day, ok) => expect(whatsAppMaintenance(plate, day) !== null).toBe(ok));
});
