import { isRecord, NETWORK, type Problem } from '../api/problem';
import type { RuntimeKind, SessionRuntime } from './runtime';
import { HOST_SESSION } from './hostSentences';
import { checkTokenAnswer, readClaims } from './token';

export interface Session {
  kind: RuntimeKind;
  phone: string | null;
  name: string | null;
  role: 'OWNER';
  isMainOwner: boolean;
  /** Scopes the cache; from the token's claims. */
  shopId: string | null;
}

export type SessionState =
  | { status: 'restoring' }
  | { status: 'signedIn'; session: Session }
  | { status: 'signedOut'; notice: string | null }
  | { status: 'restoreFailed'; problem: Problem };

export const OWNER_ONLY = 'Masaüstü uygulaması şimdilik yalnızca işletme sahibi içindir.';
export const EXPIRED = 'Oturum süresi doldu. Yeniden giriş yapın.';
const NO_SESSION = HOST_SESSION.NoSession;
const REFRESH_FAILED = HOST_SESSION.RefreshRejected;
const NETWORK_FAILED = HOST_SESSION.Network;
const GENERIC = HOST_SESSION.SignInFailed;

/** Every failure of a session operation as the one sentence the screen shows. */
export function sentenceOf(e: unknown): string {
  if (typeof e === 'string' && e !== '') return e;
  if (e instanceof Error && e.message !== '') return e.message;
  if (isRecord(e) && typeof e.message === 'string' && e.message !== '') return e.message;
  return GENERIC;
}

class OwnerOnly extends Error {
  constructor() {
    super(OWNER_ONLY);
  }
}

export interface GateHooks {
  /** Clears the cache and every per-session memory. */
  clearSession(): void;
}

type Listener = (state: SessionState) => void;

/**
 * The session state machine over the whole UI. Screens only ever see its state; the runtime
 * behind it is the host or the demo.
 */
export class SessionGate {
  private current: SessionState;
  private listeners = new Set<Listener>();
  private ending = false;
  private closed = false;
  private started = false;

  constructor(
    private readonly runtime: SessionRuntime,
    private readonly hooks: GateHooks,
  ) {
    this.current = runtime.kind === 'device' ? { status: 'restoring' } : { status: 'signedOut', notice: null };
  }

  get state(): SessionState {
    return this.current;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** After close, late answers are dropped. */
  close(): void {
    this.closed = true;
    this.listeners.clear();
  }

  private set(next: SessionState): void {
    if (this.closed) return;
    if (next.status !== 'signedIn') this.hooks.clearSession();
    this.current = next;
    for (const l of this.listeners) l(next);
  }

  /** Checks the answer and the owner-only rule; a non-owner is logged out again at once. */
  private async admit(answer: unknown): Promise<{ isMainOwner: boolean; shopId: string | null; user: unknown }> {
    const token = checkTokenAnswer(answer);
    const claims = readClaims(token.accessToken);
    if (!claims || claims.role !== 'OWNER') {
      await this.runtime.logout().catch(() => undefined);
      throw new OwnerOnly();
    }
    return { isMainOwner: claims.isMainOwner, shopId: claims.shopId, user: token.user };
  }

  /** Restores once per program start, however often the view mounts. */
  async start(): Promise<void> {
    if (this.started) return;
    this.started = true;
    if (this.runtime.kind === 'device') await this.restore();
  }

  async retryRestore(): Promise<void> {
    if (this.current.status !== 'restoreFailed') return;
    await this.restore();
  }

  private async restore(): Promise<void> {
    this.set({ status: 'restoring' });
    try {
      const admitted = await this.admit(await this.runtime.refresh());
      this.ending = false;
      this.set({
        status: 'signedIn',
        session: { kind: this.runtime.kind, phone: null, name: null, role: 'OWNER', isMainOwner: admitted.isMainOwner, shopId: admitted.shopId },
      });
    } catch (e) {
      const sentence = sentenceOf(e);
      if (sentence === NO_SESSION) this.set({ status: 'signedOut', notice: null });
      else if (sentence === REFRESH_FAILED) this.set({ status: 'signedOut', notice: EXPIRED });
      else if (sentence === NETWORK_FAILED) this.set({ status: 'restoreFailed', problem: { ...NETWORK } });
      else this.set({ status: 'signedOut', notice: sentence });
    }
  }

  async requestCode(phone: string): Promise<string | null> {
    try {
      await this.runtime.requestCode(phone);
      return null;
    } catch (e) {
      return sentenceOf(e);
    }
  }

  async signIn(phone: string, code: string): Promise<string | null> {
    try {
      const admitted = await this.admit(await this.runtime.verify(phone, code));
      const fullName = isRecord(admitted.user) ? admitted.user.fullName : undefined;
      this.ending = false;
      this.set({
        status: 'signedIn',
        session: {
          kind: this.runtime.kind,
          phone,
          name: typeof fullName === 'string' && fullName !== '' ? fullName : null,
          role: 'OWNER',
          isMainOwner: admitted.isMainOwner,
          shopId: admitted.shopId,
        },
      });
      return null;
    } catch (e) {
      return sentenceOf(e);
    }
  }

  async signOut(): Promise<void> {
    if (this.current.status !== 'signedIn' || this.ending) return;
    this.ending = true;
    this.hooks.clearSession();
    let notice: string | null = null;
    try {
      await this.runtime.logout();
    } catch (e) {
      notice = sentenceOf(e);
    }
    this.set({ status: 'signedOut', notice });
  }

  /** Called on the first "unauthorized" answer; the rest of a burst finds the session ending. */
  async expireSession(): Promise<void> {
    if (this.current.status !== 'signedIn' || this.ending) return;
    this.ending = true;
    this.hooks.clearSession();
    await this.runtime.logout().catch(() => undefined);
    this.set({ status: 'signedOut', notice: EXPIRED });
  }
}
