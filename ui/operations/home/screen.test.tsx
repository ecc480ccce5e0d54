// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import { FormRequestContext, type OpenForm } from '../../foundation/shell/forms';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { customersDemo } from '../../records/customers/demoRoutes';
import { maintenanceDemo } from '../../records/maintenance/demoRoutes';
import { reportsDemo } from '../../records/reports/demo';
import { quotesDemo } from '../quotes/demo';
import { homeDemo } from './demoRoutes';
import HomeScreen from './HomeScreen';

afterEach(cleanup);

// jsdom has no layout; the service panel only watches its own width.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

function mountDemo() {
  const services = createServices(null, [homeDemo, maintenanceDemo, customersDemo, reportsDemo, quotesDemo]);
  const navigate = vi.fn<(to: Navigation) => void>();
  const openForm = vi.fn() as unknown as OpenForm & ReturnType<typeof vi.fn>;
  const shell: ShellApi = { model: initialModel(), navigate, reportDirty: () => undefined, setQuery: () => undefined, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <FormRequestContext.Provider value={openForm}>
            <ToastProvider>
              <HomeScreen />
            </ToastProvider>
          </FormRequestContext.Provider>
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return { navigate, openForm };
}

describe('home screen on the sample workshop', { timeout: 30_000 }, () => {
  it('shows the indicators and opens each quick action', async () => {
    const { navigate, openForm } = mountDemo();
    expect(await screen.findByText(/1 geciken/, {}, { timeout: 10_000 })).toBeTruthy();
    expect(screen.getByText(/2 yaklaşan \(14 gün\)/)).toBeTruthy();
    await screen.findByRole('table', { name: 'Servisteki araçlar' });

    const open = async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Hızlı işlem' }));
      return screen.findByRole('menu', { name: 'Hızlı işlem' });
    };
    const menu = await open();
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['Araç Ekle', 'Yeni Müşteri', 'Teklif Oluştur', 'Tahsilat Ekle', 'Temel Gider Ekle', 'Stok Girişi Yap']);
    fireEvent.click(screen.getByRole('button', { name: 'Hızlı işlem' }));
    for (const [label, kind] of [
      ['Araç Ekle', 'vehicle'],
      ['Yeni Müşteri', 'customer'],
      ['Teklif Oluştur', 'quote'],
    ] as const) {
      fireEvent.click(within(await open()).getByRole('menuitem', { name: label }));
      expect(openForm).toHaveBeenLastCalledWith(kind, {}, expect.any(Function));
    }
    // A new customer: then the question whether to add a vehicle for them, with them filled in.
    fireEvent.click(within(await open()).getByRole('menuitem', { name: 'Yeni Müşteri' }));
    const saved = openForm.mock.calls.at(-1)![2] as (c: { publicId: string; name: string }) => void;
    act(() => saved({ publicId: 'c-9', name: 'Deniz Acar' }));
    expect(await screen.findByText('Müşteri kaydedildi: Deniz Acar')).toBeTruthy();
    const ask = await screen.findByRole('alertdialog');
    expect(within(ask).getByText('Bu müşteriye araç eklemek ister misiniz?')).toBeTruthy();
    fireEvent.click(within(ask).getByRole('button', { name: 'Evet' }));
    expect(openForm).toHaveBeenLastCalledWith('vehicle', { customer: { publicId: 'c-9', name: 'Deniz Acar' } }, expect.any(Function));

    fireEvent.click(within(await open()).getByRole('menuitem', { name: 'Stok Girişi Yap' }));
    expect(navigate).toHaveBeenLastCalledWith({ screen: 'stock' });
    fireEvent.click(within(await open()).getByRole('menuitem', { name: 'Temel Gider Ekle' }));
    expect(navigate).toHaveBeenLastCalledWith({ screen: 'finance', open: { form: 'expense-create' } });

    fireEvent.click(screen.getByRole('button', { name: /Bakım/ }));
    expect(navigate).toHaveBeenLastCalledWith({ screen: 'maintenance' });
  });

  it('opens a service and a quote over home, and takes a payment picked from the payable services', async () => {
    const { navigate } = mountDemo();
    const services = await screen.findByRole('table', { name: 'Servisteki araçlar' }, { timeout: 10_000 });
    fireEvent.click(within(services).getByText('Şahin Lojistik A.Ş.'));
    // The Services screen's panel, here, with the way to the record's own screen in its menu.
    expect(await screen.findByRole('heading', { name: 'Debriyaj seti' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Diğer' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Servisler sayfasında aç' }));
    expect(navigate).toHaveBeenLastCalledWith({ screen: 'services', selectedId: 'demo-srv-3' });

    const quotes = await screen.findByRole('table', { name: 'Bekleyen teklifler' });
    fireEvent.click(within(quotes).getAllByRole('row')[1]!.querySelector('td')!);
    expect(await screen.findByRole('button', { name: 'Teklifi Onayla' })).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Debriyaj seti' })).toBeNull();
    // The panel's own actions open the quote's forms here, not the Quotes screen.
    fireEvent.click(screen.getByRole('button', { name: 'Diğer' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Teklifi Düzenle' }));
    expect(await screen.findByRole('heading', { name: 'Teklifi Düzenle' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Vazgeç' }));
    expect(navigate).not.toHaveBeenCalledWith(expect.objectContaining({ screen: 'quotes' }));

    fireEvent.click(screen.getByRole('button', { name: 'Hızlı işlem' }));
    fireEvent.click(within(await screen.findByRole('menu', { name: 'Hızlı işlem' })).getByRole('menuitem', { name: 'Tahsilat Ekle' }));
    await screen.findByText('Önce tahsilat alınacak servisi seçin.');
    const search = screen.getByPlaceholderText('Plaka, müşteri veya servis no ara');
    fireEvent.change(search, { target: { value: 'hiçbiri' } });
    expect(screen.getByText('Aramayla eşleşen servis yok.')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'debriyaj' } });
    const options = within(screen.getByRole('listbox', { name: 'Ödemesi bekleyen servisler' })).getAllByRole('option');
    expect(options).toHaveLength(1);
    fireEvent.click(options[0]!);
    fireEvent.click(screen.getByRole('button', { name: 'Devam' }));
    expect(await screen.findByText('Tahsilat Ekle / Düzenle')).toBeTruthy();
    expect(navigate).not.toHaveBeenCalledWith({ screen: 'finance' });
  });
});
