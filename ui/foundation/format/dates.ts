export const SHOP_TIME_ZONE = 'Europe/Istanbul';
const DASH = '—';

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A calendar day as it travels: YYYY-MM-DD naming a day that exists. */
export function isCalendarDay(text: string): boolean {
  const m = DAY.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (mo < 1 || mo > 12 || d < 1) return false;
  const days = new Date(Date.UTC(y, mo, 0)).getUTCDate();
  return d <= days;
}

function readInstant(value: string | null | undefined): Date | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  // A bare calendar day is a day, not midnight UTC: keep it on that date in Istanbul.
  const asDay = DAY.test(text) ? (isCalendarDay(text) ? `${text}T12:00:00Z` : null) : text;
  if (asDay === null) return null;
  const d = new Date(asDay);
  return Number.isNaN(d.getTime()) ? null : d;
}

const fmt = (options: Intl.DateTimeFormatOptions) =>
  new Intl.DateTimeFormat('tr-TR', { timeZone: SHOP_TIME_ZONE, ...options });

const dayFmt = fmt({ day: 'numeric', month: 'short', year: 'numeric' });
const dayTimeFmt = fmt({ day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const fullFmt = fmt({ day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const timeFmt = fmt({ hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const longDayFmt = fmt({ weekday: 'long', day: 'numeric', month: 'long' });
const partsFmt = fmt({ year: 'numeric', month: '2-digit', day: '2-digit' });

/** "3 Kas 2026" */
export function formatDay(value: string | null | undefined): string {
  const d = readInstant(value);
  return d ? dayFmt.format(d) : DASH;
}

/** "3 Kas 14:05" */
export function formatDayTime(value: string | null | undefined): string {
  const d = readInstant(value);
  return d ? dayTimeFmt.format(d) : DASH;
}

/** "3 Kas 2026 14:05" */
export function formatDateTime(value: string | null | undefined): string {
  const d = readInstant(value);
  return d ? fullFmt.format(d) : DASH;
}

/** "14:05" */
export function formatTime(value: string | null | undefined): string {
  const d = readInstant(value);
  return d ? timeFmt.format(d) : DASH;
}

export function formatLongDay(date: Date): string {
  return longDayFmt.format(date);
}

/** The calendar day of an instant in Istanbul, YYYY-MM-DD. */
export function istanbulDay(date: Date): string {
  const parts = Object.fromEntries(partsFmt.formatToParts(date).map((p) => [p.type, p.value]));
  return `${parts.year}-${parts.month}-${parts.day}`;
}
