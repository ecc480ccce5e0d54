import { trLower } from '../../foundation/format/text';

export type PeriodType = 'DAY' | 'WEEK' | 'MONTH' | 'YEAR';

/** A period type and, for a past period, a day inside it; no day is the current period. */
export interface Selection {
  type: PeriodType;
  date: string | null;
}

export const MONTHS = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'] as const;
const WEEKDAYS = ['Pazartesi', 'Salı', 'Çarşamba', 'Perşembe', 'Cuma', 'Cumartesi', 'Pazar'] as const;

interface Ymd {
  y: number;
  m: number;
  d: number;
}
const read = (day: string): Ymd => {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return { y, m, d };
};
const write = (t: Date) => t.toISOString().slice(0, 10);

export function addDays(day: string, n: number): string {
  const { y, m, d } = read(day);
  return write(new Date(Date.UTC(y, m - 1, d + n)));
}

/** 0 for Monday … 6 for Sunday: weeks start on Monday here. */
export function weekdayIndex(day: string): number {
  const { y, m, d } = read(day);
  return (new Date(Date.UTC(y, m - 1, d)).getUTCDay() + 6) % 7;
}

export function weekStart(day: string): string {
  return addDays(day, -weekdayIndex(day));
}

/** The Istanbul calendar day of an instant (UTC+3 all year). */
export function istanbulDayOf(iso: string): string {
  return write(new Date(Date.parse(iso) + 3 * 3_600_000));
}

export function clampDay(day: string, earliest: string, latest: string): string {
  return day < earliest ? earliest : day > latest ? latest : day;
}

/** Whether a day falls in the current period of a type, seen from today. */
export function inCurrentPeriod(type: PeriodType, day: string, today: string): boolean {
  if (type === 'DAY') return day === today;
  if (type === 'MONTH') return day.slice(0, 7) === today.slice(0, 7);
  if (type === 'YEAR') return day.slice(0, 4) === today.slice(0, 4);
  return day >= weekStart(today);
}

/**
 * A new type keeps the place: the old period's first day (clamped to the workshop's days) inside
 * a period of the new type; from a current period, the new type's current one.
 */
export function switchType(current: { isCurrent: boolean; from: string; earliestDate: string; latestDate: string }, type: PeriodType): Selection {
  if (current.isCurrent) return { type, date: null };
  const day = clampDay(istanbulDayOf(current.from), current.earliestDate, current.latestDate);
  return { type, date: inCurrentPeriod(type, day, current.latestDate) ? null : day };
}

/** What the picker's "Tamam" selects for a chosen day. */
export function pickDay(type: PeriodType, day: string, today: string): Selection {
  return { type, date: inCurrentPeriod(type, day, today) ? null : day };
}

/** "13 Aralık 2026, Pazar" */
export function dayTitle(day: string): string {
  const { y, m, d } = read(day);
  return `${d} ${MONTHS[m - 1]} ${y}, ${WEEKDAYS[weekdayIndex(day)]}`;
}

/** "’a" or "’e" after a month name, by its last vowel. */
export function monthSuffix(month: string): string {
  const vowels = [...trLower(month)].filter((c) => 'aeıioöuü'.includes(c));
  return 'aıou'.includes(vowels[vowels.length - 1] ?? 'e') ? '’a' : '’e';
}

/** The current month's chip in the monthly table: "15 Ocak’a kadar". */
export function monthChip(today: string): string {
  const { m, d } = read(today);
  const name = MONTHS[m - 1]!;
  return `${d} ${name}${monthSuffix(name)} kadar`;
}

/** "1 – 31 Ocak 2026", "1 Aralık 2025 – 31 Ocak 2026"; `to` is the exclusive end. */
export function rangeLabel(fromIso: string, toIso: string, last90 = false): string {
  const a = read(istanbulDayOf(fromIso));
  const b = read(istanbulDayOf(new Date(Date.parse(toIso) - 1).toISOString()));
  const end = `${b.d} ${MONTHS[b.m - 1]} ${b.y}`;
  let text: string;
  if (a.y === b.y && a.m === b.m && a.d === b.d) text = end;
  else {
    const start = a.y !== b.y ? `${a.d} ${MONTHS[a.m - 1]} ${a.y}` : a.m !== b.m ? `${a.d} ${MONTHS[a.m - 1]}` : `${a.d}`;
    text = `${start} – ${end}`;
  }
  return last90 ? `${text} · bugünden geriye 90 gün` : text;
}

/** A distribution row's bar width in percent: relative to the largest, at least 3 when above zero. */
export function barWidths(values: readonly number[]): number[] {
  const max = Math.max(0, ...values);
  return values.map((v) => (v <= 0 || max === 0 ? 0 : Math.max(3, (v / max) * 100)));
}

/** "%37" from basis points; nothing for a negative value. */
export function shareText(value: number, ratioBps: number): string | null {
  return value < 0 ? null : `%${Math.round(ratioBps / 100)}`;
}

/** The word empty texts begin with. */
export function periodWord(type: PeriodType, isCurrent: boolean): string {
  if (type === 'DAY') return isCurrent ? 'Bugün' : 'Bu tarihte';
  return 'Bu dönemde';
}
