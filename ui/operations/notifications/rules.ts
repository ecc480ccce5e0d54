import type { ScreenId } from '../../foundation/shell/screens';
import type { Notification } from './api';

const DAY_MS = 86_400_000;
const ISTANBUL_MS = 3 * 3_600_000;
const MONTHS = ['Oca', 'Şub', 'Mar', 'Nis', 'May', 'Haz', 'Tem', 'Ağu', 'Eyl', 'Eki', 'Kas', 'Ara'];

/** Istanbul wall time of an instant (UTC+3 all year), as the parts the texts need. */
function wall(ms: number) {
  const d = new Date(ms + ISTANBUL_MS);
  return { day: Math.floor((ms + ISTANBUL_MS) / DAY_MS), y: d.getUTCFullYear(), m: d.getUTCMonth(), date: d.getUTCDate(), hh: d.getUTCHours(), mm: d.getUTCMinutes() };
}
const two = (n: number) => String(n).padStart(2, '0');

export function clock(ms: number): string {
  const w = wall(ms);
  return `${two(w.hh)}:${two(w.mm)}`;
}

/** The row's time: the server's label, else a relative time on the same Istanbul day. */
export function timeText(n: Pick<Notification, 'timeLabel' | 'occurredAt'>, now: number): string {
  if (n.timeLabel) return n.timeLabel;
  if (!n.occurredAt) return '';
  const at = Date.parse(n.occurredAt);
  if (Number.isNaN(at)) return '';
  const a = wall(at);
  const t = wall(now);
  const ahead = at - now;
  if (a.day === t.day && ahead <= 5 * 60_000) {
    const past = Math.max(0, now - at);
    if (past < 60_000) return 'Şimdi';
    if (past < 3_600_000) return `${Math.floor(past / 60_000)} dk önce`;
    return `${Math.floor(past / 3_600_000)} saat önce`;
  }
  if (a.day === t.day - 1) return `Dün ${two(a.hh)}:${two(a.mm)}`;
  return `${a.date} ${MONTHS[a.m]} ${a.y}`;
}

const BY_LAST = ['da', 'de', 'de', 'te', 'te', 'te', 'da', 'de', 'de', 'da'];
const BY_TENS = ['da', 'da', 'de', 'da', 'ta', 'de'];

/** "14:30" → "14:30'daki": the locative of the time as it is spoken. */
export function withLocative(hhmm: string): string {
  const [h, m] = hhmm.split(':').map(Number) as [number, number];
  const spoken = m === 0 ? h : m;
  const last = spoken % 10;
  const suffix = last !== 0 ? BY_LAST[last]! : (BY_TENS[Math.floor(spoken / 10) % 10] ?? 'da');
  return `${hhmm}'${suffix}ki`;
}

export interface Target {
  screen: ScreenId;
  label: string;
  periodId: string | null;
}

export function targetOf(n: Notification): Target | null {
  switch (n.link?.kind) {
    case 'SHOP_PERSONNEL':
      return { screen: 'personnel', label: 'Personel', periodId: null };
    case 'SHOP_REMINDERS': {
      const id = n.link.publicId?.trim() ?? '';
      return { screen: 'maintenance', label: 'Bakım', periodId: id === '' ? null : id };
    }
    case 'SHOP_DATA_IMPORT':
      return { screen: 'settings', label: 'Veri aktarımı', periodId: null };
    default:
      return null;
  }
}

export type IconClass = 'maintenance' | 'lock' | 'imported' | 'import' | 'accepted' | 'invite' | 'bell';

export function iconClass(n: Notification): IconClass {
  const kind = n.link?.kind;
  if (kind === 'SHOP_REMINDERS' || n.category === 'MAINTENANCE') return 'maintenance';
  if (kind === 'ACCOUNT_SECURITY') return 'lock';
  if (kind === 'SHOP_DATA_IMPORT') return n.id.startsWith('data-import-imported:') ? 'imported' : 'import';
  if (n.id.startsWith('invitation-accepted:')) return 'accepted';
  if (kind === 'SHOP_PERSONNEL') return 'invite';
  return 'bell';
}
