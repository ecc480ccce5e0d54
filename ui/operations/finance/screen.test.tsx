// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import { ShellContext, type ShellApi } from '../../foundation/shell/ShellContext';
import { initialModel, type Navigation, type OpenRequest } from '../../foundation/shell/screenModel';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { accountDemo } from '../../records/customers/accountDemo';
import { customersDemo } from '../../records/customers/demoRoutes';
import { reportsDemo } from '../../records/reports/demo';
import { serviceAmountsDemo } from '../service-amounts/demo';
import { financeDemo } from './demo';
import FinanceScreen, { arrival } from './FinanceScreen';

afterEach(cleanup);

function mountDemo(open: OpenRequest | null = null, query = '') {
  const services = createServices(null, [financeDemo, customersDemo, accountDemo, reportsDemo, serviceAmountsDemo]);
  const navigate = vi.fn<(to: Navigation) => void>();
  const setQuery = vi.fn<(q: string) => void>();
  const shell: ShellApi = { model: { ...initialModel(), screen: 'finance', open, query }, navigate, reportDirty: () => undefined, setQuery, openPalette: () => undefined };
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ShellContext.Provider value={shell}>
          <ToastProvider>
            <FinanceScreen />
          </ToastProvider>
        </ShellContext.Provider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return { navigate, setQuery };
}

describe('arrival from another screen', () => {
  it.each([
    [null, { tab: null, expenseId: null, form: null }],
    [{ finance: { tab: 'vehicles' } }, { tab: 'ledger', expenseId: null, form: null }],
    [{ finance: { tab: 'expenses', expenseId: 'exp_1' } }, { tab: 'expenses', expenseId: 'exp_1', form: null }],
    // An expense id belongs to the expenses tab only.
    [{ finance: { tab: 'receivables', expenseId: 'exp_1' } }, { tab: 'receivables', expenseId: null, form: null }],
    [{ finance: { tab: 'elsewhere' } }, { tab: null, expenseId: null, form: null }],
    [{ form: 'expense-create' }, { tab: null, expenseId: null, form: 'expense' }],
    [{ form: 'payment-pick' }, { tab: null, expenseId: null, form: 'pick' }],
    [{ form: 'stock-receipt' }, { tab: null, expenseId: null, form: null }],
  ] as const)('%j starts %j', (open, expected) => {
    expect(arrival(open as OpenRequest | null)).toEqual(expected);
  });
});

describe('finance screen on the sample workshop', { timeout: 30_000 }, () => {
  it('opens a receivable in its detail panel and takes its payment through the payment form', async () => {
    const { navigate } = mountDemo();
    const table = await screen.findByRole('table', {}, { timeout: 10_000 });
    const row = within(table).getAllByRole('row')[1]!;
    const plate = row.querySelector('td')!.textContent!;
    fireEvent.click(row);
    const panel = (await screen.findByText('Alacak detayı')).closest('aside')!;
    expect(within(panel).getByText(new RegExp(plate))).toBeTruthy();
    expect(within(panel).getByText('Tutarlar')).toBeTruthy();
    expect(await within(panel).findByText(/^Kalemler · \d+$/, {}, { timeout: 10_000 })).toBeTruthy();
    expect(await within(panel).findByText(/Henüz tahsilat yok\.|Nakit|Kredi Kartı|IBAN/)).toBeTruthy();

    fireEvent.click(within(panel).getByRole('button', { name: 'Servisi aç' }));
    expect(navigate).toHaveBeenCalledWith(expect.objectContaining({ screen: 'services' }));

    fireEvent.click(within(panel).getByRole('button', { name: 'Tahsilat Ekle' }));
    expect(await screen.findByText('Tahsilat Ekle / Düzenle', {}, { timeout: 10_000 })).toBeTruthy();
  });

  it('picks the service of a payment from the loaded receivables', async () => {
    mountDemo({ form: 'payment-pick' });
    const dialog = await screen.findByRole('alertdialog', { name: 'Tahsilat Ekle' });
    expect(within(dialog).getByText('Açık bir servisin tahsilatı Servisler sayfasından alınır.')).toBeTruthy();
    const options = await within(dialog).findAllByRole('option', {}, { timeout: 10_000 });
    expect(within(dialog).getByRole('button', { name: 'Devam' })).toHaveProperty('disabled', true);
    fireEvent.click(options[0]!);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Devam' }));
    expect(await screen.findByText('Tahsilat Ekle / Düzenle', {}, { timeout: 10_000 })).toBeTruthy();
  });

  it('clears the shared search when the history has no match for it', async () => {
    const { setQuery } = mountDemo({ finance: { tab: 'history' } }, 'zzzz');
    expect(await screen.findByText('“zzzz” için sonuç bulunamadı. Plaka, müşteri ya da servis deneyin.', {}, { timeout: 10_000 })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Aramayı temizle' }));
    expect(setQuery).toHaveBeenCalledWith('');
  });

  it('starts on the tab and form another screen asked for', async () => {
    mountDemo({ finance: { tab: 'vehicles' }, form: 'expense-create' });
    expect(await screen.findByRole('tab', { name: 'Cari Görünüm', selected: true })).toBeTruthy();
    expect(await screen.findByText('Temel Gider Ekle')).toBeTruthy();
  });
});
