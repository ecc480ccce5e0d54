import { describe, expect, it, vi } from 'vitest';
import { EXPIRED, OWNER_ONLY, SessionGate } from './gate';
import { phoneFieldDigits, signInPhone } from '../format/phone';
import { DEMO_CODE, demoRuntime, type SessionRuntime } from './runtime';
import { encodeBase64Url, readClaims } from './token';

const token = (claims: Record<string, unknown>) => `h.${encodeBase64Url(JSON.stringify(claims))}.s`;
const OWNER = token({ role: 'OWNER', shopId: 's1', isMainOwner: true });

function device(over: Partial<SessionRuntime> = {}) {
  const rt = {
    kind: 'device' as const,
    requestCode: vi.fn(async () => undefined),
    verify: vi.fn(async () => ({ accessToken: OWNER, expiresIn: 900, user: { fullName: 'Ayşe Kaya' } })),
    refresh: vi.fn(async (): Promise<unknown> => ({ accessToken: OWNER, expiresIn: 900 })),
    logout: vi.fn(async () => undefined),
    ...over,
  };
  const clearSession = vi.fn();
  return { rt, clearSession, gate: new SessionGate(rt, { clearSession }) };
}

describe('restore', () => {
  it.each([
    ['an owner token', async () => ({ accessToken: OWNER, expiresIn: 60 }), { status: 'signedIn' }],
    ['a mechanic token', async () => ({ accessToken: token({ role: 'MECHANIC' }), expiresIn: 60 }), { status: 'signedOut', notice: OWNER_ONLY }],
    ['an answer with refresh_token', async () => ({ accessToken: OWNER, expiresIn: 60, refresh_token: 'r' }), { status: 'signedOut', notice: 'Sunucu yanıtı beklenen biçimde değil.' }],
    ['zero expiresIn', async () => ({ accessToken: OWNER, expiresIn: 0 }), { status: 'signedOut', notice: 'Sunucu yanıtı beklenen biçimde değil.' }],
    ['no saved session', async () => Promise.reject('Kayıtlı oturum yok.'), { status: 'signedOut', notice: null }],
    ['a refresh refusal', async () => Promise.reject('Oturum yenilenemedi.'), { status: 'signedOut', notice: EXPIRED }],
    ['a network failure', async () => Promise.reject('Ağ isteği tamamlanamadı.'), { status: 'restoreFailed' }],
    ['another sentence', async () => Promise.reject('Çok fazla deneme. Biraz sonra tekrar deneyin.'), { status: 'signedOut', notice: 'Çok fazla deneme. Biraz sonra tekrar deneyin.' }],
    ['a non-text failure', async () => Promise.reject(42), { status: 'signedOut', notice: 'Giriş tamamlanamadı.' }],
  ])('with %s', async (_n, refresh, expected) => {
    const { gate } = device({ refresh });
    expect(gate.state.status).toBe('restoring');
    await gate.start();
    expect(gate.state).toMatchObject(expected);
  });

  it('restores only once however often it is started', async () => {
    const { gate, rt } = device();
    await Promise.all([gate.start(), gate.start()]);
    expect(rt.refresh).toHaveBeenCalledOnce();
  });

  it('logs a non-owner out again and retries after a failed restore', async () => {
    const refresh = vi.fn().mockRejectedValueOnce('Ağ isteği tamamlanamadı.').mockResolvedValueOnce({ accessToken: OWNER, expiresIn: 9 });
    const { gate } = device({ refresh });
    await gate.start();
    expect(gate.state.status).toBe('restoreFailed');
    await gate.retryRestore();
    expect(gate.state).toMatchObject({ status: 'signedIn', session: { phone: null, name: null, isMainOwner: true, shopId: 's1' } });
  });
});

describe('sign in and out', () => {
  it('signs an owner in with the name from the answer', async () => {
    const { gate } = device();
    expect(await gate.signIn('0532 000 11 01', '123456')).toBeNull();
    expect(gate.state).toMatchObject({ status: 'signedIn', session: { phone: '0532 000 11 01', name: 'Ayşe Kaya', role: 'OWNER' } });
  });

  it('refuses a mechanic, calls logout and stays signed out', async () => {
    const { gate, rt } = device({ verify: vi.fn(async () => ({ accessToken: token({ role: 'MECHANIC' }), expiresIn: 9 })) });
    expect(await gate.signIn('0532 000 11 01', '123456')).toBe(OWNER_ONLY);
    expect(rt.logout).toHaveBeenCalledOnce();
    expect(gate.state.status).not.toBe('signedIn');
  });

  it('shows a failed logout as the notice of sign-out', async () => {
    const { gate } = device({ logout: vi.fn(async () => Promise.reject('Oturum yenilenemedi.')) });
    await gate.signIn('0532 000 11 01', '123456');
    await gate.signOut();
    expect(gate.state).toEqual({ status: 'signedOut', notice: 'Oturum yenilenemedi.' });
  });

  it('expires once however many requests fail together, and clears the cache', async () => {
    const { gate, rt, clearSession } = device();
    await gate.signIn('0532 000 11 01', '123456');
    clearSession.mockClear();
    await Promise.all([gate.expireSession(), gate.expireSession(), gate.expireSession()]);
    expect(rt.logout).toHaveBeenCalledOnce();
    expect(gate.state).toEqual({ status: 'signedOut', notice: EXPIRED });
    expect(clearSession).toHaveBeenCalled();
    await gate.signIn('0532 000 11 01', '123456');
    await gate.expireSession();
    expect(rt.logout).toHaveBeenCalledTimes(2);
  });
});

describe('demo runtime', () => {
  it('starts signed out, checks the phone and takes only the demo code', async () => {
    const gate = new SessionGate(demoRuntime(), { clearSession: () => undefined });
    expect(gate.state).toEqual({ status: 'signedOut', notice: null });
    expect(await gate.requestCode('532 000 11')).toBe('Telefon numarası geçersiz.');
    expect(await gate.requestCode('0532 000 11 01')).toBeNull();
    expect(await gate.signIn('0532 000 11 01', '111111')).toBe(`Demo kodu ${DEMO_CODE}. SMS gönderilmez.`);
    expect(await gate.signIn('0532 000 11 01', ` ${DEMO_CODE} `)).toBeNull();
    expect(gate.state).toMatchObject({ status: 'signedIn', session: { kind: 'demo', name: 'Demo kullanıcı', isMainOwner: true, shopId: 'demo-shop' } });
  });
});

describe('claims and phone rule', () => {
  it.each([
    ['two parts', 'a.b', null],
    ['empty middle', 'a..c', null],
    ['middle not JSON', `a.${encodeBase64Url('nope')}.c`, null],
    ['array claims', `a.${encodeBase64Url('[1]')}.c`, null],
    ['isMainOwner as text', token({ role: 'OWNER', isMainOwner: 'true' }), { role: 'OWNER', shopId: null, isMainOwner: false }],
    ['Turkish text in claims', token({ role: 'OWNER', shopId: 'şube' }), { role: 'OWNER', shopId: 'şube', isMainOwner: false }],
  ])('%s', (_n, t, claims) => expect(readClaims(t)).toEqual(claims));

  it.each([
    ['+90 532 000 11 01', '0532 000 11 01'],
    ['0532 000 11 01', '0532 000 11 01'],
    ['5320001101', '0532 000 11 01'],
    ['532 000 11', null],
    ['0212 000 11 01', null],
  ])('sign-in number %s → %s', (typed, written) => expect(signInPhone(typed)).toBe(written));

  it.each([
    ['+90 532 000 11 01', '5320001101'],
    ['0532 000 11 01', '5320001101'],
    ['53200011019999', '5320001101'],
  ])('phone field keeps %s as %s', (typed, digits) => expect(phoneFieldDigits(typed)).toBe(digits));
});
