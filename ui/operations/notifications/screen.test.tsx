// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { HostBridge } from '../../foundation/bridge/bridge';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import NotificationsScreen from './NotificationsScreen';

afterEach(cleanup);

const note = (id: string, title: string, link: Record<string, string> | null, severity = 'INFO', category = 'ACCOUNT') => ({
  body: `${title} gövdesi`,
  category,
  id,
  link,
  occurredAt: new Date().toISOString(),
  severity,
  timeLabel: null,
  title,
});

function mount(periods: Record<string, number>) {
  let reads = 0;
  const bridge: HostBridge = {
    version: '0.3.0',
    async invoke(name, args) {
      if (name !== 'api_get') return null;
      const path = args.path as string;
      if (path === '/api/notifications') {
        reads += 1;
        return {
          status: 200,
          body: JSON.stringify({
            account: [note('a1', 'Teklif hareketi', { kind: 'OWNER_OFFER', publicId: 'q1' }), note('invitation-accepted:1', 'Davet kabul edildi', { kind: 'SHOP_PERSONNEL' }, 'ATTENTION')],
            maintenance: [note('maintenance-due:bkm-1', '34 ABC 123 bakımı gecikti', { kind: 'SHOP_REMINDERS', publicId: 'bkm-1' }, 'ATTENTION', 'MAINTENANCE')],
          }),
        };
      }
      // The host answers a refused read with an error value of the http family.
      const status = periods[path.split('/').pop()!] ?? 404;
      throw { kind: 'http', status, message: 'Kayıt bulunamadı.' };
    },
  };
  const services = createServices(bridge);
  const navigate = vi.fn<(to: Navigation) => void>();
  const shell: ShellApi = { model: initialModel(), navigate, reportDirty: () => undefined, setQuery: () => undefined, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <NotificationsScreen />
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return { navigate, reads: () => reads };
}

describe('notifications screen', { timeout: 30_000 }, () => {
  it('filters to attention, leads rows with a target and leaves the others inert', async () => {
    const { navigate } = mount({});
    await screen.findByText('Teklif hareketi', {}, { timeout: 10_000 });
    expect(screen.queryByRole('button', { name: /Teklif hareketi/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dikkat isteyenler (1)' }));
    expect(screen.queryByText('Teklif hareketi')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Davet kabul edildi/ }));
    expect(navigate).toHaveBeenCalledWith({ screen: 'personnel' });
  });

  it('checks a maintenance period first and stays with a band when it is gone', async () => {
    const { navigate, reads } = mount({});
    await screen.findByText('Teklif hareketi', {}, { timeout: 10_000 });
    fireEvent.click(screen.getByRole('tab', { name: /Bakım \(1\)/ }));
    fireEvent.click(await screen.findByRole('button', { name: /34 ABC 123 bakımı gecikti/ }));
    expect(await screen.findByText('Bu kayıt artık yok.')).toBeTruthy();
    expect(navigate).not.toHaveBeenCalled();
    await waitFor(() => expect(reads()).toBe(2));
  });
});
