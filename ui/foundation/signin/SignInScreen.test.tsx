// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../app/App';
import { createServices } from '../app/services';
import type { HostBridge } from '../bridge/bridge';
import { encodeBase64Url } from '../session/token';
import { createRegistry } from '../shell/registry';
import type { ScreenEntry } from '../shell/screens';

const token = (role: string) => `h.${encodeBase64Url(JSON.stringify({ role, shopId: 's1' }))}.s`;

function host(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    const answer = answers[name];
    if (!answer) throw 'unexpected';
    return answer(args);
  });
  const bridge: HostBridge = { version: '0.3.1', invoke };
  return { bridge, invoke };
}

// Sign-in never reaches a screen; the shell only needs the two it always has.
const bare = (id: ScreenEntry['id']): ScreenEntry => ({ id, label: id, group: null, foot: false, shortcut: null, searchable: false, icon: 'home', component: () => null });
const registry = createRegistry({ screens: [bare('home'), bare('settings')], paletteOrder: [] });

const names = (invoke: ReturnType<typeof vi.fn>) => invoke.mock.calls.map((c) => c[0]);

afterEach(cleanup);

describe('sign-in screen', () => {
  it('keeps the national digits, refuses a short number and sends nothing for it', async () => {
    const { bridge, invoke } = host({ auth_refresh: () => Promise.reject('Kayıtlı oturum yok.'), update_check: () => ({ available: false, version: null }), app_api_env: () => 'preview' });
    render(<App services={createServices(bridge)} registry={registry} />);
    const field = await screen.findByLabelText('Telefon');
    expect(screen.getByText(/Sürüm 0\.3\.1 · Destek/)).toBeTruthy();

    fireEvent.change(field, { target: { value: '+90 532 000 11 01' } });
    expect((field as HTMLInputElement).value).toBe('532 000 11 01');
    fireEvent.change(field, { target: { value: '0532 000 11 01' } });
    expect((field as HTMLInputElement).value).toBe('532 000 11 01');

    fireEvent.change(field, { target: { value: '532 000 11' } });
    fireEvent.click(screen.getByRole('button', { name: 'Giriş Yap' }));
    await screen.findByText('Telefon numarasını kontrol edin.');
    expect(names(invoke)).not.toContain('auth_request_otp');
  });

  it('submits a pasted code and turns a mechanic back to the phone step after logging out', async () => {
    const { bridge, invoke } = host({
      auth_refresh: () => Promise.reject('Kayıtlı oturum yok.'),
      auth_request_otp: () => null,
      auth_verify_otp: () => ({ accessToken: token('MECHANIC'), expiresIn: 900 }),
      auth_logout: () => null,
      update_check: () => ({ available: false, version: null }),
      app_api_env: () => 'preview',
    });
    render(<App services={createServices(bridge)} registry={registry} />);
    fireEvent.change(await screen.findByLabelText('Telefon'), { target: { value: '5320001101' } });
    fireEvent.click(screen.getByRole('button', { name: 'Giriş Yap' }));
    const code = await screen.findByLabelText('Doğrulama kodu');
    expect(invoke).toHaveBeenCalledWith('auth_request_otp', { phone: '0532 000 11 01' });
    expect(screen.getByText('Yeni kod gönder · 30 sn')).toBeTruthy();

    await act(async () => {
      fireEvent.paste(code, { clipboardData: { getData: () => '12-34 56 78' } });
    });
    await screen.findByText('Bu hesapla giriş yapılamıyor');
    expect(invoke).toHaveBeenCalledWith('auth_verify_otp', { phone: '0532 000 11 01', code: '123456' });
    expect(names(invoke).filter((n) => n === 'auth_logout')).toHaveLength(1);
    expect(((await screen.findByLabelText('Telefon')) as HTMLInputElement).value).toBe('');
  });

  it('shows an expired session as a banner that goes away once the user types', async () => {
    const { bridge } = host({ auth_refresh: () => Promise.reject('Oturum yenilenemedi.'), update_check: () => ({ available: false, version: null }), app_api_env: () => 'production' });
    render(<App services={createServices(bridge)} registry={registry} />);
    await screen.findByText('Oturum süresi doldu');
    fireEvent.change(screen.getByLabelText('Telefon'), { target: { value: '5' } });
    await waitFor(() => expect(screen.queryByText('Oturum süresi doldu')).toBeNull());
  });

  it('offers to try the restore again after a network failure', async () => {
    const refresh = vi.fn().mockRejectedValueOnce('Ağ isteği tamamlanamadı.').mockRejectedValueOnce('Kayıtlı oturum yok.');
    const { bridge } = host({ auth_refresh: refresh, update_check: () => ({ available: false, version: null }), app_api_env: () => 'production' });
    render(<App services={createServices(bridge)} registry={registry} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Yeniden dene' }));
    await screen.findByLabelText('Telefon');
    expect(refresh).toHaveBeenCalledTimes(2);
  });
});
