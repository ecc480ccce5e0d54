import type { HostBridge } from '../bridge/bridge';
import { HOST_SESSION } from './hostSentences';
import { encodeBase64Url } from './token';
import { signInPhone } from '../format/phone';

export type RuntimeKind = 'device' | 'demo';

/** The UI's side of the session commands; every failure is thrown as the host threw it. */
export interface SessionRuntime {
  readonly kind: RuntimeKind;
  requestCode(phone: string): Promise<void>;
  verify(phone: string, code: string): Promise<unknown>;
  refresh(): Promise<unknown>;
  logout(): Promise<void>;
}

export function deviceRuntime(bridge: HostBridge): SessionRuntime {
  return {
    kind: 'device',
    async requestCode(phone) {
      await bridge.invoke('auth_request_otp', { phone });
    },
    verify: (phone, code) => bridge.invoke('auth_verify_otp', { phone, code }),
    refresh: () => bridge.invoke('auth_refresh', {}),
    async logout() {
      await bridge.invoke('auth_logout', {});
    },
  };
}

export const DEMO_CODE = '246813';

function demoToken(): string {
  const header = encodeBase64Url(JSON.stringify({ alg: 'none', typ: 'JWT' }));
  const claims = encodeBase64Url(
    JSON.stringify({ role: 'OWNER', shopId: 'demo-shop', isMainOwner: true, sub: 'demo-user' }),
  );
  return `${header}.${claims}.demo`;
}

export function demoRuntime(): SessionRuntime {
  return {
    kind: 'demo',
    async requestCode(phone) {
      if (signInPhone(phone) === null) throw HOST_SESSION.BadPhone;
    },
    async verify(phone, code) {
      if (code.trim() !== DEMO_CODE) throw `Demo kodu ${DEMO_CODE}. SMS gönderilmez.`;
      return { accessToken: demoToken(), expiresIn: 900, user: { fullName: 'Demo kullanıcı', phone } };
    },
    async refresh() {
      throw HOST_SESSION.NoSession;
    },
    async logout() {},
  };
}
