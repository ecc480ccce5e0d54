import { istanbulDay } from '../../foundation/format/dates';
import type { AttendanceRow } from './api';

/** A calendar day moved by whole days; the arithmetic is on the date itself, never on clocks. */
export function addDays(day: string, n: number): string {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
}

/** The day a stepper lands on: null is the today view. */
export function stepDay(current: string | null, today: string, n: number): string | null {
  const next = addDays(current ?? today, n);
  return next >= today ? null : next;
}

/** An open session that began on an earlier Istanbul day. */
export function carriedOver(row: AttendanceRow, day: string): boolean {
  return row.open !== null && istanbulDay(new Date(row.open.startedAt)) < day;
}

export type RowStatus = 'in' | 'out' | 'none';
export function rowStatus(row: AttendanceRow): RowStatus {
  if (row.open) return 'in';
  return row.checkInAt ? 'out' : 'none';
}

/** "{n}. giriş" from each person's second row on, in the order the rows came. */
export function entryNumbers(rows: readonly AttendanceRow[]): number[] {
  const seen = new Map<string, number>();
  return rows.map((r) => {
    if (!r.checkInAt) return 0;
    const n = (seen.get(r.userPublicId) ?? 0) + 1;
    seen.set(r.userPublicId, n);
    return n;
  });
}
