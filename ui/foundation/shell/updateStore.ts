import { UpdateProblem, type UpdateClient } from '../api/updates';

export const SILENT_CHECK_MS = 21_600_000;
const CHECK_RUNNING = 'Denetim sürüyor, biraz sonra tekrar deneyin.';

export interface UpdateSnapshot {
  currentVersion: string;
  available: string | null;
  checking: boolean;
  installing: boolean;
  error: string | null;
  failedStep: 'check' | 'install' | null;
  checkedOnce: boolean;
  installed: boolean;
  /** The host can update at all (false in demo mode). */
  supported: boolean;
}

type Listener = (s: UpdateSnapshot) => void;

/** One update state for the whole UI; only one operation runs at a time. */
export class UpdateStore {
  private snap: UpdateSnapshot;
  private listeners = new Set<Listener>();
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly client: UpdateClient | null, currentVersion: string) {
    this.snap = {
      currentVersion,
      available: null,
      checking: false,
      installing: false,
      error: null,
      failedStep: null,
      checkedOnce: false,
      installed: false,
      supported: client !== null,
    };
  }

  get snapshot(): UpdateSnapshot {
    return this.snap;
  }

  subscribe(l: Listener): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  private patch(p: Partial<UpdateSnapshot>): void {
    this.snap = { ...this.snap, ...p };
    for (const l of this.listeners) l(this.snap);
  }

  start(): void {
    if (!this.client || this.timer) return;
    void this.check(true);
    this.timer = setInterval(() => void this.check(true), SILENT_CHECK_MS);
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  async check(silent = false): Promise<void> {
    if (!this.client || this.snap.checking || this.snap.installing) return;
    this.patch(silent ? { checking: true } : { checking: true, error: null, failedStep: null });
    try {
      const available = await this.client.check();
      this.patch({ checking: false, available, checkedOnce: true, error: null, failedStep: null });
    } catch (e) {
      const message = e instanceof UpdateProblem ? e.message : new UpdateProblem('failed').message;
      if (!silent) this.patch({ checking: false, error: message, failedStep: 'check' });
      else this.patch(this.snap.error === CHECK_RUNNING ? { checking: false, error: null } : { checking: false });
    }
  }

  async install(): Promise<void> {
    if (!this.client || this.snap.installing || !this.snap.available) return;
    if (this.snap.checking) {
      this.patch({ error: CHECK_RUNNING, failedStep: null });
      return;
    }
    this.patch({ installing: true, error: null, failedStep: null });
    try {
      await this.client.install();
      this.patch({ installing: false, installed: true });
    } catch (e) {
      const message = e instanceof UpdateProblem ? e.message : new UpdateProblem('failed').message;
      this.patch({ installing: false, error: message, failedStep: 'install' });
    }
  }
}
