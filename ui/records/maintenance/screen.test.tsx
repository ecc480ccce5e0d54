// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiProblemError } from '../../foundation/api/problem';
import { createServices, ServicesContext } from '../../foundation/app/services';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { maintenanceDemo } from './demoRoutes';
import MaintenanceScreen from './MaintenanceScreen';
import { useHeldWrite } from './useHeldWrite';

afterEach(cleanup);

function mountDemo() {
  const services = createServices(null, [maintenanceDemo]);
  const navigate = vi.fn<(to: Navigation) => void>();
  const shell: ShellApi = { model: initialModel(), navigate, reportDirty: () => undefined, setQuery: () => undefined, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <ToastProvider>
            <MaintenanceScreen />
          </ToastProvider>
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
}

describe('maintenance screen on the sample workshop', { timeout: 30_000 }, () => {
  it('files the periods under the gauges and logs a contact into the history', async () => {
    mountDemo();
    const table = await screen.findByRole('table', { name: 'Bakımlar' }, { timeout: 10_000 });
    const gauges = screen.getByRole('group', { name: 'Bakım göstergeleri' });
    expect(within(gauges).getByRole('button', { name: /Geciken\s*1/ })).toBeTruthy();
    expect(within(gauges).getByRole('button', { name: /Yaklaşan\s*2/ })).toBeTruthy();
    expect(within(table).getByText('Bugün')).toBeTruthy();
    expect(within(table).getByText('6 gün gecikti')).toBeTruthy();

    fireEvent.click(within(gauges).getByRole('button', { name: /Geciken/ }));
    expect(within(screen.getByRole('table', { name: 'Bakımlar' })).getAllByRole('row')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Geciken süzgecini kaldır' }));

    fireEvent.click(within(screen.getByRole('table', { name: 'Bakımlar' })).getByText('34 ABC 123'));
    await screen.findByText('Henüz iletişim kaydı yok. Sonuç kaydedilince burada görünür.');
    const clipboard: string[] = [];
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: (t: string) => Promise.resolve(void clipboard.push(t)) } });
    fireEvent.click(screen.getByRole('button', { name: 'Kopyala' }));
    expect(await screen.findByText(/^Telefon kopyalandı: /)).toBeTruthy();
    expect(clipboard).toHaveLength(1);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } });
    fireEvent.click(screen.getByRole('button', { name: 'Kopyala' }));
    expect(await screen.findByText('Telefon kopyalanamadı.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'İletişim Sonucu' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Sonucu Kaydet' }));
    expect(await screen.findByText('Bir kanal seçin.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ara' }));
    fireEvent.click(screen.getByRole('button', { name: 'Gelecek' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sonucu Kaydet' }));
    expect(await screen.findByText('İletişim sonucu kaydedildi: Gelecek')).toBeTruthy();
    const history = await screen.findByText(/Ara · Örnek Kullanıcı/);
    expect(history).toBeTruthy();
  });

  it('closes a period with the next one and selects it', async () => {
    mountDemo();
    const table = await screen.findByRole('table', { name: 'Bakımlar' }, { timeout: 10_000 });
    fireEvent.click(within(table).getByText('06 KL 4521'));
    fireEvent.click(await screen.findByRole('button', { name: 'Dönemi Kapat' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Yeni takiple değiştirildi' }));
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '1 Yıl' }));
    fireEvent.click(screen.getByRole('button', { name: 'Kapat ve Yeni Aç' }));
    expect(await screen.findByText('Dönem kapatıldı: 06 KL 4521 · Yeni takiple değiştirildi')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('tab', { name: /Geçmiş \(2\)/ })).toBeTruthy());
    expect(screen.getByRole('tab', { name: /Açık \(4\)/ })).toBeTruthy();
    await screen.findByText('Henüz iletişim kaydı yok. Sonuç kaydedilince burada görünür.');
  });
});

describe('a write whose answer was lost', { timeout: 30_000 }, () => {
  it('sends exactly the held request again, and a refused one is not held', async () => {
    const sent: { id: string }[] = [];
    let fail = true;
    const { result } = renderHook(() =>
      useHeldWrite(async (r: { id: string }) => {
        sent.push(r);
        if (fail) throw new ApiProblemError({ kind: 'network', status: null, message: 'Yanıt yok.' });
        return 'ok';
      }),
    );
    let n = 0;
    const build = () => ({ id: `attempt-${++n}` });
    const done = vi.fn();
    await act(() => result.current.submit(build, done));
    expect(result.current.unknown).toBe(true);
    fail = false;
    await act(() => result.current.submit(build, done));
    expect(sent.map((r) => r.id)).toEqual(['attempt-1', 'attempt-1']);
    expect(done).toHaveBeenCalledWith('ok');

    const refused = renderHook(() =>
      useHeldWrite(async () => {
        throw new ApiProblemError({ kind: 'http', status: 400, message: 'Bilgiler kabul edilmedi.' });
      }),
    ).result;
    await act(() => refused.current.submit(build, done));
    expect(refused.current.unknown).toBe(false);
    expect(refused.current.problem?.status).toBe(400);
  });
});
