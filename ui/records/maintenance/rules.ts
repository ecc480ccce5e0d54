import { isCalendarDay } from '../../foundation/format/dates';
import { trLower } from '../../foundation/format/text';
import { LIST_LIMIT, type CloseReason, type ContactMethod, type ContactOutcome, type MaintenancePeriod } from './api';

export type DueGroup = 'late' | 'soon' | 'planned';
export const GROUPS: DueGroup[] = ['late', 'soon', 'planned'];

export const GROUP_TEXT: Record<DueGroup, { label: string; note: string; empty: string }> = {
  late: { label: 'Geciken', note: 'vadesi geçmiş', empty: 'Geciken bakım yok.' },
  soon: { label: 'Yaklaşan', note: '30 gün içinde', empty: 'Yaklaşan bakım yok.' },
  planned: { label: 'Planlanan', note: 'daha ileri tarihli', empty: 'Planlanan bakım yok.' },
};

/** The service decides the state; the screen only files it. Closed periods have no group. */
export function dueGroup(p: MaintenancePeriod): DueGroup | null {
  if (p.status !== 'active') return null;
  if (p.derived.isOverdue || p.derived.urgency === 'overdue') return 'late';
  if (p.derived.urgency === 'approaching') return 'soon';
  return 'planned';
}

export type Tone = 'bad' | 'warning' | 'info' | 'good' | 'neutral';

export function statusBadge(p: MaintenancePeriod): { label: string; tone: Tone } {
  switch (dueGroup(p)) {
    case 'late':
      return { label: 'Gecikti', tone: 'bad' };
    case 'soon':
      return { label: 'Yaklaşıyor', tone: 'warning' };
    case 'planned':
      return { label: 'Planlandı', tone: 'info' };
    default:
      break;
  }
  switch (p.status) {
    case 'completed':
      return { label: 'Tamamlandı', tone: 'good' };
    case 'done_elsewhere':
      return { label: 'Başka yerde yapıldı', tone: 'neutral' };
    case 'replaced':
      return { label: 'Yenisi açıldı', tone: 'neutral' };
    default:
      return { label: 'İptal', tone: 'neutral' };
  }
}

export function remainingText(p: MaintenancePeriod): { text: string; late: boolean } {
  const d = p.derived.daysUntil;
  if (p.status !== 'active' || d === null) return { text: '—', late: false };
  if (d === 0) return { text: 'Bugün', late: false };
  return d > 0 ? { text: `${d} gün`, late: false } : { text: `${-d} gün gecikti`, late: true };
}

export const METHOD_LABELS: Record<ContactMethod, string> = { call: 'Ara', whatsapp: 'WhatsApp' };
export const OUTCOME_LABELS: Record<ContactOutcome, string> = {
  contacted: 'Geçildi',
  unreachable: 'Ulaşılamadı',
  will_come: 'Gelecek',
  later: 'Sonra',
  done_elsewhere: 'Başka yerde',
};
export const REASON_LABELS: Record<CloseReason, string> = {
  completed: 'Serviste tamamlandı',
  done_elsewhere: 'Dışarıda',
  replaced: 'Yeni takiple değiştirildi',
  canceled: 'İptal',
};

/** "2026-07-31" → "31.07.2026" */
export function dotted(day: string): string {
  const [y, m, d] = day.split('-');
  return isCalendarDay(day) ? `${d}.${m}.${y}` : '—';
}

export type Preset = 6 | 12 | 24;
export const PRESETS: [Preset, string][] = [
  [6, '6 Ay'],
  [12, '1 Yıl'],
  [24, '2 Yıl'],
];

/** Today plus whole months, keeping the day of the month but never past the month's last day. */
export function addMonths(today: string, months: number): string {
  const [y, m, d] = today.split('-').map(Number) as [number, number, number];
  const index = y * 12 + (m - 1) + months;
  const ty = Math.floor(index / 12);
  const tm = (index % 12) + 1;
  const last = new Date(Date.UTC(ty, tm, 0)).getUTCDate();
  return `${String(ty).padStart(4, '0')}-${String(tm).padStart(2, '0')}-${String(Math.min(d, last)).padStart(2, '0')}`;
}

const compact = (s: string) => s.replace(/\s+/g, '');
const digits = (s: string) => s.replace(/\D/g, '');

/** The local filter of the list: plate, customer and phone, and the phone by its digits. */
export function matchesSearch(p: MaintenancePeriod, query: string): boolean {
  const q = trLower(query.trim());
  if (q === '') return true;
  const hay = trLower([p.vehicle.plateNumber, p.customer?.fullName ?? '', p.customer?.phone ?? ''].join(' '));
  if (hay.includes(q) || compact(hay).includes(compact(q))) return true;
  if (/^[\d\s+()-]+$/.test(q) && digits(q).length >= 3) {
    const phone = digits(p.customer?.phone ?? '');
    const typed = digits(q);
    if (phone === '') return false;
    return phone.includes(typed) || (typed.startsWith('0') && phone.includes(typed.slice(1)));
  }
  return false;
}

const CLOSED_RANK: Record<string, number> = { completed: 3, done_elsewhere: 4, replaced: 5, canceled: 6 };
const GROUP_RANK: Record<DueGroup, number> = { late: 0, soon: 1, planned: 2 };

/** Active periods by due day, then closed ones newest first. */
export function baseOrder(list: MaintenancePeriod[]): MaintenancePeriod[] {
  const active = list.filter((p) => p.status === 'active');
  const closed = list.filter((p) => p.status !== 'active');
  active.sort((a, b) => a.nextMaintenanceDate.localeCompare(b.nextMaintenanceDate) || a.publicId.localeCompare(b.publicId));
  closed.sort((a, b) => (b.closedAt ?? b.createdAt).localeCompare(a.closedAt ?? a.createdAt) || a.publicId.localeCompare(b.publicId));
  return [...active, ...closed];
}

export function statusRank(p: MaintenancePeriod): number {
  const g = dueGroup(p);
  return g ? GROUP_RANK[g] : (CLOSED_RANK[p.status] ?? 7);
}

export interface GaugeCount {
  count: number;
  capped: boolean;
}

/**
 * Counts per group. A full list may stop before further periods: the group of the latest loaded
 * period and every later one may hold more than came back.
 */
export function gaugeCounts(active: MaintenancePeriod[]): Record<DueGroup, GaugeCount> {
  const full = active.length >= LIST_LIMIT;
  const groups = active.map(dueGroup).filter((g): g is DueGroup => g !== null);
  const lastDated = baseOrder(active).at(-1);
  const from = full && lastDated ? GROUP_RANK[dueGroup(lastDated) ?? 'planned'] : Infinity;
  const out = {} as Record<DueGroup, GaugeCount>;
  for (const g of GROUPS) out[g] = { count: groups.filter((x) => x === g).length, capped: GROUP_RANK[g] >= from };
  return out;
}

export const countText = (c: GaugeCount) => `${c.count}${c.capped ? '+' : ''}`;

/** The plate and day the host writes its maintenance message for; null means the general one. */
export function whatsAppMaintenance(plate: string, day: string): { plate: string; day: string } | null {
  const ok = plate.length <= 16 && /^(?:\d{2}[A-Z]{1,3}\d{1,5}|\d{2} [A-Z]{1,3} \d{1,5})$/.test(plate) && isCalendarDay(day);
  return ok ? { plate, day } : null;
}
