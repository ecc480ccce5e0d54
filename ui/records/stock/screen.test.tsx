// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { stockDemo } from './demo';
import StockScreen from './StockScreen';

afterEach(cleanup);

function mountDemo() {
  const services = createServices(null, [stockDemo]);
  const navigate = vi.fn<(to: Navigation) => void>();
  const shell: ShellApi = { model: initialModel(), navigate, reportDirty: () => undefined, setQuery: () => undefined, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <ToastProvider>
            <StockScreen />
          </ToastProvider>
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return { navigate };
}

async function openCard(name: string) {
  fireEvent.click((await screen.findAllByRole('button', { name }, { timeout: 10_000 }))[0]!);
  return screen.findByRole('button', { name: 'Düzenle' });
}

describe('stock desk on the sample workshop', { timeout: 30_000 }, () => {
  it('shows a card’s purchase history on the panel and in the edit form, whose history tabs cannot be saved', async () => {
    mountDemo();
    fireEvent.click(await openCard('Motor yağı 5W-30'));
    const tabs = screen.getByRole('tablist', { name: 'Kart bölümleri' });
    expect(within(tabs).getAllByRole('tab').map((t) => t.textContent)).toEqual(['Genel', 'Kodlar ve Uyum', 'Hareketler', 'Kullanılan Araçlar', 'Satın Alma']);

    fireEvent.click(within(tabs).getByRole('tab', { name: 'Satın Alma' }));
    const history = await screen.findByRole('table', { name: 'Alış geçmişi' });
    expect(within(history).getByText('Marmara Oto Yedek Parça')).toBeTruthy();
    // The receipt's own number names the document before the supplier's invoice number.
    expect(within(history).getByText('GR-000001')).toBeTruthy();
    expect(within(history).getByText('20 L')).toBeTruthy();
    expect(within(history).getByText('Birim alış')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Kaydet' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(within(tabs).getByRole('tab', { name: 'Hareketler' }));
    expect(screen.getByText(/Geçmiş stok hareketleri değiştirilemez/)).toBeTruthy();
    expect(await screen.findByText('+20 L')).toBeTruthy();
    expect(screen.getByText('Düzeltme, yeni bir hareket olarak kaydedilir.')).toBeTruthy();

    // A change made on an editable tab still cannot be saved from a history tab.
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Genel' }));
    fireEvent.change(screen.getByLabelText('Raf / Göz'), { target: { value: 'A-02' } });
    expect((screen.getByRole('button', { name: 'Kaydet' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(within(tabs).getByRole('tab', { name: 'Kullanılan Araçlar' }));
    expect((screen.getByRole('button', { name: 'Kaydet' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Bu sekmede düzenlenecek alan yok.')).toBeTruthy();
  });

  it('lists the services a part went into and opens one from the edit form', async () => {
    const { navigate } = mountDemo();
    fireEvent.click(await openCard('Yağ filtresi'));
    fireEvent.click(screen.getByRole('tab', { name: 'Kullanılan Araçlar' }));
    expect(screen.getByText(/Bu liste tamamlanan servislerden oluşur/)).toBeTruthy();
    const open = await screen.findByRole('button', { name: 'SRV-20261101-000012 servisini aç' });
    expect(screen.getByText('34 ABC 123')).toBeTruthy();
    expect(screen.getByText('2 servis')).toBeTruthy();
    fireEvent.click(open);
    expect(navigate).toHaveBeenCalledWith({ screen: 'services', selectedId: 'demo-srv-1' });
  });
});
