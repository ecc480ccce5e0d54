// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { HostBridge } from '../../foundation/bridge/bridge';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { serviceRecord, storedLine } from '../service-amounts/fixtures';
import { CompletionForm } from '../service-payments/CompletionForm';
import { PaymentForm } from '../service-payments/PaymentForm';
import type { ServiceAccess } from './access';
import type { Service } from './api';
import { ServicePanel } from './ServicePanel';
import { StartServiceForm } from './StartServiceForm';
import QuotesScreen from '../quotes/QuotesScreen';
import type { Vehicle } from '../../records/vehicles/api';

afterEach(cleanup);

// jsdom has no layout; the panel only watches its own width.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

type Call = { name: string; args: Record<string, unknown> };
type Route = (path: string, query: [string, string][]) => unknown;

/** A host that answers reads by path and records every command it was given. */
function host(route: Route, write: (args: Record<string, unknown>) => unknown = () => null) {
  const calls: Call[] = [];
  const bridge: HostBridge = {
    version: '0.3.0',
    async invoke(name, args) {
      calls.push({ name, args: structuredClone(args) });
      if (name === 'api_get') {
        const answer = route(args.path as string, (args.query ?? []) as [string, string][]);
        return answer === undefined ? { status: 404, body: '{"message":"Bulunamadı."}' } : { status: 200, body: JSON.stringify(answer) };
      }
      if (name === 'api_write') return { status: 200, body: JSON.stringify(write(args)) };
      if (name === 'file_view') return { mime: 'image/png', data: 'iVBORw0KGgo=' };
      return null;
    },
  };
  return { bridge, calls };
}

function mount(bridge: HostBridge, ui: ReactNode, selectedId: string | null = null) {
  const services = createServices(bridge);
  const navigate = vi.fn<(to: Navigation) => void>();
  const shell: ShellApi = { model: { ...initialModel(), selectedId }, navigate, reportDirty: () => undefined, setQuery: () => undefined, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <ToastProvider>{ui}</ToastProvider>
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return navigate;
}

const draftOf = (r: Service) => ({ publicId: r.publicId, status: r.status, updatedAt: r.updatedAt, completionDraft: null });
const customer = { publicId: 'cus-9', customerType: 'INDIVIDUAL', displayName: 'Mehmet Kaya', fullName: 'Mehmet Kaya', institutionName: null, phone: '+905320001102' };

describe('completion checklist: linking a customer', () => {
  it('opens the assign form, sends the link for this visit and reads the record again', async () => {
    let owner: typeof customer | null = null;
    const current = () => {
      const r = serviceRecord({ items: [storedLine()], laborChargeCents: 0, laborDiscountCents: 0 });
      return { ...r, vehicle: { ...r.vehicle!, customer: owner && { fullName: owner.fullName, id: 'c9', phone: owner.phone, publicId: owner.publicId } } };
    };
    const h = host(
      (path) => {
        if (path === '/api/service-records/srv-1') return current();
        if (path === '/api/service-records/srv-1/workspace') return draftOf(current());
        if (path === '/api/customers') return [customer];
        return undefined;
      },
      () => {
        owner = customer;
        return { publicId: 'veh-1', plateNumber: '34ABC123', brand: 'Renault', model: 'Clio', customer: { publicId: 'cus-9', fullName: 'Mehmet Kaya', phone: '+905320001102' } };
      },
    );
    const navigate = mount(h.bridge, <CompletionForm record={current()} onClose={() => undefined} onDone={() => undefined} />);

    await screen.findByText('Araçta kayıtlı müşteri yok.');
    fireEvent.click(screen.getByRole('button', { name: 'Müşteri bağla' }));
    const form = await screen.findByRole('dialog', { name: /Müşteri Bağla/ });
    fireEvent.change(within(form).getByPlaceholderText('Ad veya telefon ile ara'), { target: { value: 'Mehmet' } });
    fireEvent.click(await within(form).findByRole('option', { name: /Mehmet Kaya/ }));
    fireEvent.click(within(form).getByRole('button', { name: 'Müşteriyi Bağla' }));

    await waitFor(() => expect(screen.queryByText('Araçta kayıtlı müşteri yok.')).toBeNull());
    expect(screen.getByText('Mehmet Kaya')).toBeTruthy();
    const link = h.calls.find((c) => c.name === 'api_write')!;
    expect(link.args).toMatchObject({ method: 'PATCH', path: '/api/vehicles/veh-1/customer', body: { customerPublicId: 'cus-9', creationScope: 'ACTIVE_SERVICE', servicePublicId: 'srv-1' } });
    expect(navigate).not.toHaveBeenCalled();
  });

  it('asks the shell for the customer form from the "Yeni müşteri ekle" row', async () => {
    const r = serviceRecord({ items: [storedLine()] });
    const bare = { ...r, vehicle: { ...r.vehicle!, customer: null } };
    const h = host((path) => (path === '/api/customers' ? [] : path.endsWith('/workspace') ? draftOf(bare) : path === '/api/service-records/srv-1' ? bare : undefined));
    const navigate = mount(h.bridge, <CompletionForm record={bare} onClose={() => undefined} onDone={() => undefined} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Müşteri bağla' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Yeni müşteri ekle' }));
    expect(navigate).toHaveBeenCalledWith({ screen: 'home', open: { home: { kind: 'customer' } } });
  });
});

describe('start form: a vehicle not in the list', () => {
  it('asks the shell for the vehicle form with the typed plate', async () => {
    const h = host((path) => (path === '/api/vehicles' ? [] : undefined));
    const navigate = mount(h.bridge, <StartServiceForm onStarted={() => undefined} onOpenService={() => undefined} onClose={() => undefined} />);
    screen.getByText('Araç listede yoksa aramanın altındaki “Araç Ekle” ile ekleyin.');
    fireEvent.change(screen.getByPlaceholderText('Plaka ile ara'), { target: { value: '34abc12' } });
    await screen.findByText('Araç bulunamadı.');
    fireEvent.click(screen.getByRole('button', { name: 'Araç Ekle' }));
    expect(navigate).toHaveBeenCalledWith({ screen: 'home', open: { home: { kind: 'vehicle', plate: '34 ABC 12' } } });
  });
});

describe('start form opened from a maintenance period and a quote', () => {
  it('says what the service is tied to and sends both links with the start', async () => {
    const onStarted = vi.fn();
    const h = host(
      (path) => (path === '/api/service-records/active-for-vehicle' ? [] : undefined),
      () => ({ publicId: 'srv-9', status: 'IN_PROGRESS', vehiclePublicId: 'veh-1' }),
    );
    const bridge: HostBridge = {
      ...h.bridge,
      async invoke(name, args) {
        if (name === 'file_pick') return { token: 'b'.repeat(32), name: 'giris.jpg', size: 4096, kind: 'jpeg' };
        if (name === 'file_upload') return { id: 'fil_1', kind: 'BEFORE_SERVICE', fileName: 'giris.jpg', mimeType: 'image/jpeg', sizeBytes: 4096, createdAt: 'c', updatedAt: 'u', serviceRecordId: null, vehicleId: 'veh-1' };
        return h.bridge.invoke(name, args);
      },
    };
    const vehicle = { publicId: 'veh-1', plateNumber: '34ABC123', brand: 'Renault', model: 'Clio', currentKm: 1000, customer: null } as unknown as Vehicle;
    const link = { period: { publicId: 'mp-1', label: '1 Aralık 2026' }, quote: { publicId: 'quo-7', label: 'TEK-7' } };
    mount(bridge, <StartServiceForm vehicle={vehicle} link={link} onStarted={onStarted} onOpenService={() => undefined} onClose={() => undefined} />);

    screen.getByText('Bu servis bakıma bağlanır: 1 Aralık 2026');
    screen.getByText('Servis bu tekliften başlar: TEK-7');
    const add = screen.getByRole('button', { name: 'Fotoğraf Ekle' }) as HTMLButtonElement;
    await waitFor(() => expect(add.disabled).toBe(false));
    fireEvent.click(add);
    await screen.findByText('giris.jpg');
    fireEvent.click(screen.getByRole('button', { name: 'Servisi Başlat' }));
    await waitFor(() => expect(onStarted).toHaveBeenCalled());
    const start = h.calls.find((c) => c.name === 'api_write')!;
    expect(start.args.body).toMatchObject({ vehiclePublicId: 'veh-1', currentKm: 1000, beforeAttachmentIds: ['fil_1'], maintenancePeriodPublicId: 'mp-1', quotePublicId: 'quo-7' });
  });
});

describe('payment list receipts', () => {
  it('marks every row with a receipt and opens the photo viewer only for images', async () => {
    const row = (publicId: string, attachment: { fileName: string; id: string; mimeType: string } | null) => ({
      amountCents: 10_000,
      attachment,
      createdAt: '2026-11-03T08:00:00.000Z',
      editable: true,
      note: null,
      paymentMethod: 'CASH',
      publicId,
    });
    const state = {
      publicId: 'srv-1',
      status: 'IN_PROGRESS',
      updatedAt: '2026-11-03T08:00:00.000Z',
      finalTotalCents: 100_000,
      paidAmountCents: 30_000,
      remainingAmountCents: 70_000,
      overpaidAmountCents: 0,
      paymentStatus: 'PARTIAL_PAYMENT',
      paymentRows: [row('pay-1', { fileName: 'dekont.png', id: 'fil_png', mimeType: 'image/png' }), row('pay-2', { fileName: 'dekont.pdf', id: 'fil_pdf', mimeType: 'application/pdf' }), row('pay-3', null)],
    };
    const h = host((path) => (path === '/api/service-records/srv-1/workspace' ? state : undefined));
    mount(h.bridge, <PaymentForm record={serviceRecord()} onClose={() => undefined} />);

    await screen.findByText('Tahsilatlar 3 / 5');
    expect(screen.getAllByText('Dekont var')).toHaveLength(2);
    // Only the image receipt is asked of the host for a thumbnail.
    await waitFor(() => expect(h.calls.filter((c) => c.name === 'file_view').map((c) => c.args.id)).toEqual(['fil_png']));
    fireEvent.click(screen.getByRole('button', { name: 'dekont.png' }));
    const viewer = await screen.findByRole('dialog', { name: 'Dekont · 1 / 1' });
    fireEvent.keyDown(viewer, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Dekont · 1 / 1' })).toBeNull());
  });
});

describe('service panel: quote and other screens’ forms', () => {
  const all: ServiceAccess = { start: true, edit: true, cancel: true, delete: true, payments: true, money: true, quote: true, reminder: true, partJob: true };
  const quote = (publicId: string, servicePublicId: string | null) => ({
    approvedAt: null,
    callerCanEdit: false,
    costsVisible: true,
    countdownLabel: null,
    createdAt: '2026-11-01T08:00:00.000Z',
    customerNameSnapshot: 'Ayşe Yıldırım',
    customerPhoneSnapshot: null,
    customerPublicId: 'cus-1',
    items: [],
    legacyQuoteNumber: null,
    note: null,
    publicId,
    purgeAt: null,
    quoteNumber: `TEK-${publicId}`,
    rejectedAt: null,
    renewedFromNumber: null,
    serviceNumber: null,
    servicePublicId,
    serviceStartedAt: null,
    shopDistrictSnapshot: null,
    shopNameSnapshot: 'Kuzey Oto',
    shopProvinceSnapshot: null,
    status: servicePublicId ? 'SERVICE_STARTED' : 'APPROVED',
    statusLabel: 'x',
    updatedAt: '2026-11-01T08:00:00.000Z',
    vehicleBrandLogoUrl: null,
    vehicleBrandSnapshot: null,
    vehicleModelSnapshot: null,
    vehiclePlateSnapshot: '34ABC123',
    vehiclePublicId: 'veh-1',
    vehicleYearSnapshot: null,
  });

  function panel(record: Service, quotes: unknown[]) {
    const h = host((path, query) => {
      if (path === `/api/service-records/${record.publicId}`) return record;
      if (path.endsWith('/workspace')) return { ...draftOf(record), finalTotalCents: 0, paidAmountCents: 0, remainingAmountCents: 0, overpaidAmountCents: 0, paymentStatus: 'PAYMENT_WAITING', paymentRows: [] };
      if (path === '/api/quotes') return query.some(([k, v]) => k === 'vehiclePublicId' && v === 'veh-1') ? quotes : [];
      if (path === '/api/shop/settings') return undefined;
      return undefined;
    });
    const navigate = mount(h.bridge, <ServicePanel id={record.publicId} demo={false} access={all} canWrite={true} handlers={() => ({})} onClose={() => undefined} />);
    return { navigate, calls: h.calls };
  }

  const menuItem = async (name: string) => {
    fireEvent.click(await screen.findByRole('button', { name: 'Diğer' }));
    return screen.findByRole('menuitem', { name: new RegExp(name) });
  };

  it('finds the linked quote among the vehicle’s quotes and opens it on the quotes screen', async () => {
    const { navigate, calls } = panel(serviceRecord({ quoteId: 'q-internal' }), [quote('quo-other', 'srv-9'), quote('quo-7', 'srv-1')]);
    await waitFor(() => expect(calls.some((c) => c.args.path === '/api/quotes')).toBe(true));
    const item = await menuItem('Teklifi Görüntüle');
    await waitFor(() => expect(item.getAttribute('aria-disabled')).toBe('false'));
    fireEvent.click(item);
    expect(navigate).toHaveBeenCalledWith({ screen: 'quotes', selectedId: 'quo-7' });
  });

  it('the quotes screen opens the quote it was opened with', async () => {
    const h = host((path) => (path === '/api/quotes' ? [quote('quo-other', null), quote('quo-7', 'srv-1')] : path === '/api/quotes/quo-7' ? quote('quo-7', 'srv-1') : undefined));
    mount(h.bridge, <QuotesScreen />, 'quo-7');
    const panel = await screen.findByRole('dialog');
    await within(panel).findByText('TEK-quo-7', { exact: false });
    expect(within(panel).getByText('Ayşe Yıldırım')).toBeTruthy();
  });

  it('keeps "Teklifi Görüntüle" disabled with its reason when no quote names the service', async () => {
    const { navigate } = panel(serviceRecord({ quoteId: 'q-internal' }), [quote('quo-other', 'srv-9')]);
    const item = await menuItem('Teklifi Görüntüle');
    await waitFor(() => expect(item.textContent).toContain('Bağlı teklif bulunamadı.'));
    fireEvent.click(item);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('writes to the customer on WhatsApp from the menu of an open service and says how it went', async () => {
    const { calls } = panel(serviceRecord(), []);
    fireEvent.click(await menuItem('WhatsApp'));
    await screen.findByText('WhatsApp açıldı.');
    expect(calls.find((c) => c.name === 'whatsapp_open')?.args).toEqual({ phone: '+905320001101', shop: null });
  });

  it.each([
    ['an open service offers a quote for its customer and vehicle', serviceRecord(), 'Teklif Ekle', { kind: 'quote', customerPublicId: 'cus-1', vehiclePublicId: 'veh-1' }],
    ['a completed service offers a reminder for its vehicle', serviceRecord({ status: 'COMPLETED' }), 'Hatırlatma Ekle', { kind: 'reminder', vehiclePublicId: 'veh-1', plate: '34 ABC 123' }],
  ])('%s', async (_name, record, label, request) => {
    const { navigate } = panel(record, []);
    fireEvent.click(await menuItem(label));
    expect(navigate).toHaveBeenCalledWith({ screen: 'home', open: { home: request } });
  });
});
