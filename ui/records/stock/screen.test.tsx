// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fail } from '../../foundation/api/problem';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { homeDemo } from '../../operations/home/demoRoutes';
import { demoServiceRecord, serviceAmountsDemo } from '../../operations/service-amounts/demo';
import { DEMO_SERVICE_RECORDS } from '../../operations/services/demo';
import type { Service } from '../../operations/services/api';
import { stockDemo } from './demo';
import StockScreen from './StockScreen';

afterEach(cleanup);

function mountDemo(before: DemoRoutes[] = []) {
  const services = createServices(null, [...before, stockDemo]);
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

/** From an open card: service use, the brake visit picked by its plate, the parts sent. */
async function sendToBrakeService() {
    fireEvent.click(screen.getByRole('button', { name: 'Stok Çıkışı' }));
    fireEvent.change(await screen.findByLabelText('Çıkış gerekçesi'), { target: { value: 'SERVICE' } });
    const field = screen.getByRole('combobox', { name: 'Servis' });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '06KL' } });
    await waitFor(() => expect(within(screen.getByRole('listbox', { name: 'Servis' })).getAllByRole('option')).toHaveLength(1));
    fireEvent.keyDown(field, { key: 'Enter' });
    const add = screen.getByRole('button', { name: 'Parçaları Servise Ekle' }) as HTMLButtonElement;
    await waitFor(() => expect(add.disabled).toBe(false));
    fireEvent.click(add);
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
    const open = await screen.findByRole('button', { name: 'SRV-20261103-DEMO-000004 servisini aç' });
    expect(screen.getByText('35 ZC 77')).toBeTruthy();
    expect(screen.getByText('2 servis')).toBeTruthy();
    fireEvent.click(open);
    expect(navigate).toHaveBeenCalledWith({ screen: 'services', selectedId: 'demo-srv-4' });
  });
});

describe('card form answers from the service', { timeout: 30_000 }, () => {
  const PATCH_OIL = '/api/stock/cards/demo-stk-1';

  it('asks before leaving typed changes for the card that holds the same code, and the desk does not ask again', async () => {
    const taken: DemoRoutes = {
      write: (method, path) =>
        method === 'PATCH' && path === PATCH_OIL
          ? fail({ kind: 'http', status: 409, message: 'Bu stok kodu başka bir kartta kullanılıyor.', code: 'STOCK_CARD_SHORT_CODE_TAKEN', card: { publicId: 'demo-stk-2', name: 'Yağ filtresi', brand: 'Mann', sku: 'MAN-202' } })
          : undefined,
    };
    mountDemo([taken]);
    fireEvent.click(await openCard('Motor yağı 5W-30'));
    fireEvent.change(screen.getByLabelText('Stok kodu'), { target: { value: 'FLT001' } });
    fireEvent.click(screen.getByRole('button', { name: 'Kaydet' }));
    expect(await screen.findByText('Yağ filtresi · Mann · MAN-202')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Bu kartı aç' }));
    const ask = await screen.findByRole('alertdialog', { name: 'Kartı aç?' });
    expect(within(ask).getByText('Kaydedilmemiş değişiklikler kaybolacak.')).toBeTruthy();
    fireEvent.click(within(ask).getByRole('button', { name: 'Kartı aç' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(await screen.findByRole('heading', { name: 'Yağ filtresi' })).toBeTruthy();
  });

  it('keeps the typed changes of a stale edit until the user chooses to reload the card', async () => {
    let refuse = true;
    const moved: DemoRoutes = {
      write: (method, path) => {
        if (method !== 'PATCH' || path !== PATCH_OIL || !refuse) return undefined;
        refuse = false;
        return fail({ kind: 'http', status: 409, message: 'Kart bu arada değişti.', code: 'STOCK_CARD_STALE' });
      },
    };
    mountDemo([moved]);
    fireEvent.click(await openCard('Motor yağı 5W-30'));
    const shelf = () => screen.getByLabelText('Raf / Göz') as HTMLInputElement;
    fireEvent.change(shelf(), { target: { value: 'Z-09' } });
    fireEvent.click(screen.getByRole('button', { name: 'Kaydet' }));
    expect(await screen.findByText('Kart bu arada değişti.')).toBeTruthy();
    expect(shelf().value).toBe('Z-09');
    fireEvent.click(screen.getByRole('button', { name: 'Yeniden yükle' }));
    const ask = await screen.findByRole('alertdialog', { name: 'Kartı yeniden yükle?' });
    fireEvent.click(within(ask).getByRole('button', { name: 'Yeniden yükle' }));
    await waitFor(() => expect(shelf().value).toBe('A-01'));
    expect(screen.queryByText('Kart bu arada değişti.')).toBeNull();
  });
});

describe('issue form', { timeout: 30_000 }, () => {
  it('picks the open service from the keyboard by its plate', async () => {
    mountDemo([homeDemo]);
    await openCard('Yağ filtresi');
    fireEvent.click(screen.getByRole('button', { name: 'Stok Çıkışı' }));
    fireEvent.change(await screen.findByLabelText('Çıkış gerekçesi'), { target: { value: 'SERVICE' } });
    const field = screen.getByRole('combobox', { name: 'Servis' });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '06KL' } });
    // Until the search settles the field offers every open service; then only the plate's.
    await waitFor(() => expect(within(screen.getByRole('listbox', { name: 'Servis' })).getAllByRole('option').map((o) => o.textContent)).toEqual(['SRV-20261103-DEMO-000002 · 06 KL 4521']));
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByText('SRV-20261103-DEMO-000002 · 06 KL 4521')).toBeTruthy();
    expect(screen.queryByRole('combobox', { name: 'Servis' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Seçimi temizle' }));
    const again = screen.getByRole('combobox', { name: 'Servis' });
    fireEvent.focus(again);
    fireEvent.change(again, { target: { value: 'YOK-999' } });
    expect(await screen.findByText('Servis bulunamadı')).toBeTruthy();
  });

  it('puts a part into a sample service: the service gains the line and the card lists the service', async () => {
    mountDemo([homeDemo, serviceAmountsDemo]);
    await openCard('Hava filtresi');
    await sendToBrakeService();
    expect(await screen.findByText('Parçalar servise eklendi · SRV-20261103-DEMO-000002')).toBeTruthy();
    const service = demoServiceRecord('demo-srv-2')!;
    expect(service.items.some((l) => l.title === 'Hava filtresi' && l.stockCardId === 'demo-stk-3')).toBe(true);
    fireEvent.click(await screen.findByRole('tab', { name: 'Kullanılan Araçlar' }));
    expect(await screen.findByText('SRV-20261103-DEMO-000002')).toBeTruthy();
  });

  it('records a wastage in the sample shelf and shows it among the card’s movements', async () => {
    mountDemo();
    await openCard('Yağ filtresi');
    fireEvent.click(screen.getByRole('button', { name: 'Diğer' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Fire / zayi kaydı' }));
    fireEvent.change(await screen.findByLabelText('Fire nedeni'), { target: { value: 'DAMAGED' } });
    fireEvent.change(screen.getByLabelText('Açıklama'), { target: { value: 'Kutusu ezik geldi' } });
    // The filter's TL average is 165,00; two of them cost twice that.
    fireEvent.change(screen.getByLabelText('Miktar'), { target: { value: '2' } });
    const cost = (await screen.findByText('Fire maliyeti')).parentElement!;
    expect(within(cost).getByText(/^330,00/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Miktar'), { target: { value: '1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Stok Çıkışını Kaydet' }));
    expect(await screen.findByText(/^Stok çıkışı kaydedildi · FR-/)).toBeTruthy();
    fireEvent.click(await screen.findByRole('tab', { name: 'Hareketler' }));
    expect(await screen.findByText('−1 adet')).toBeTruthy();
  });
});

describe('parts into a service whose answer was lost', { timeout: 30_000 }, () => {
  it('is not sent again blindly; reading the service finds the new line and counts it as done', async () => {
    const brakes = DEMO_SERVICE_RECORDS.find((x) => x.publicId === 'demo-srv-2')!;
    let record: Service = structuredClone(brakes);
    const posts: unknown[] = [];
    const service: DemoRoutes = {
      get: (path) => (path === '/api/service-records/demo-srv-2' ? structuredClone(record) : undefined),
      write: (method, path, body) => {
        if (path !== '/api/service-records/demo-srv-2/stock-lines') return undefined;
        posts.push(body);
        // The service stored the line, but its answer never arrived.
        record = { ...record, updatedAt: '2026-11-03T10:00:00Z', items: [...record.items, { ...record.items[0]!, publicId: 'line-new', stockCard: { publicId: 'demo-stk-2', packageQuantity: '1' }, title: 'Yağ filtresi' }] };
        return fail({ kind: 'network', status: null, message: 'Ağ isteği tamamlanamadı' });
      },
    };
    mountDemo([service, homeDemo]);
    await openCard('Yağ filtresi');
    await sendToBrakeService();
    expect(await screen.findByText(/Parçalar servise eklenmiş olabilir/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Parçaları Servise Ekle' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Servisi yeniden oku' }));
    expect(await screen.findByText(`Parçalar servise eklendi · ${brakes.serviceNumber}`)).toBeTruthy();
    expect(posts).toHaveLength(1);
  });
});
