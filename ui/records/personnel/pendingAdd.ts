import { isNoAnswer } from '../../foundation/api/outcome';
import type { Problem } from '../../foundation/api/problem';

export interface AddValues {
  firstName: string;
  lastName: string;
  phone: string;
}

export type PendingState = 'pending' | 'done' | 'unknown';

export interface PendingAdd {
  state: PendingState;
  values: AddValues;
  phone: string;
  startedAt: number;
}

/**
 * Adding an employee sends an SMS, and the add carries no request id the service could
 * reconcile; so one record, kept for the whole session, stops a second add while the first
 * one's fate is open. It is written before the request leaves.
 */
export class PendingAddStore {
  private record: PendingAdd | null = null;
  private listeners = new Set<() => void>();

  get current(): PendingAdd | null {
    return this.record;
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  /** False when a record already exists: no new add may go out. */
  begin(values: AddValues, phone: string, now: number): boolean {
    if (this.record) return false;
    this.set({ state: 'pending', values, phone, startedAt: now });
    return true;
  }

  succeeded(): void {
    if (this.record) this.set({ ...this.record, state: 'done' });
  }

  /** An outcome nobody can read keeps the record; a plain refusal clears it. */
  failed(p: Problem): void {
    if (!this.record) return;
    if (isNoAnswer(p)) this.set({ ...this.record, state: 'unknown' });
    else this.clear();
  }

  clear(): void {
    this.set(null);
  }

  private set(r: PendingAdd | null): void {
    this.record = r;
    for (const l of this.listeners) l();
  }
}

export const LIST_CHECK_GRACE_MS = 30_000;

export type ListCheck = 'found' | 'wait' | 'absent';

/** What "Listeyi kontrol et" concludes from a fresh member list. */
export function judgeListCheck(found: boolean, record: PendingAdd, now: number): ListCheck {
  if (found) return 'found';
  const unfinished = record.state !== 'done';
  return unfinished && now - record.startedAt < LIST_CHECK_GRACE_MS ? 'wait' : 'absent';
}
