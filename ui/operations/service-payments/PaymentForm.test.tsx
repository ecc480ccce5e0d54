// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { HostBridge } from '../../foundation/bridge/bridge';
import { ToastProvider } from '../../foundation/ui/Toasts';
import { serviceRecord } from '../service-amounts/fixtures';
import { PaymentForm } from './PaymentForm';

afterEach(cleanup);

const record = serviceRecord({ finalTotalCents: 100_000, totalPriceCents: 100_000 });

type Call = { name: string; args: Record<string, unknown> };

/** A host holding the payment rows; `answer` decides each write's fate by its number. */
function host(answer: (n: number) => 'network' | 'ok', withFiles = false) {
  const calls: Call[] = [];
  let rows: { amountCents: number; attachment: null | { fileName: string; id: string; mimeType: string }; createdAt: string; editable: boolean; note: string | null; paymentMethod: string; publicId: string }[] = [];
  let stamp = '2026-11-03T08:00:00.000Z';
  let writes = 0;
  const state = () => {
    const paid = rows.reduce((s, r) => s + r.amountCents, 0);
    return { publicId: record.publicId, status: 'IN_PROGRESS', updatedAt: stamp, finalTotalCents: 100_000, paidAmountCents: paid, remainingAmountCents: 100_000 - paid, overpaidAmountCents: 0, paymentStatus: paid ? 'PARTIAL_PAYMENT' : 'PAYMENT_WAITING', paymentRows: rows, completionDraft: null };
  };
  const ok = (v: unknown) => ({ status: 200, body: JSON.stringify(v) });
  const bridge: HostBridge = {
    version: '0.3.0',
    async invoke(name, args) {
      calls.push({ name, args: structuredClone(args) });
      if (name === 'api_get') return ok(state());
      if (name === 'file_pick') return withFiles ? { token: 'a'.repeat(32), name: 'dekont.pdf', size: 2048, kind: 'pdf' } : null;
      if (name === 'file_upload') return { id: 'att_1', kind: 'PAYMENT_PROOF', fileName: 'dekont.pdf', mimeType: 'application/pdf', sizeBytes: 2048, createdAt: 'c', updatedAt: 'u', serviceRecordId: null, vehicleId: null };
      if (name === 'api_write') {
        writes += 1;
        // The write lands even when its answer is lost: a resend must not count it twice.
        const body = args.body as { amountCents: number; clientRequestId: string; attachmentId?: string };
        if (!rows.some((r) => r.publicId === body.clientRequestId)) {
          rows = [...rows, { amountCents: body.amountCents, attachment: body.attachmentId ? { fileName: 'dekont.pdf', id: body.attachmentId, mimeType: 'application/pdf' } : null, createdAt: stamp, editable: true, note: null, paymentMethod: 'CASH', publicId: body.clientRequestId }];
          stamp = `2026-11-03T08:0${writes}:00.000Z`;
        }
        if (answer(writes) === 'network') throw { kind: 'network', message: 'Ağ' };
        return ok({ paidAmountCents: state().paidAmountCents, paymentStatus: 'PARTIAL_PAYMENT' });
      }
      return null;
    },
  };
  return { bridge, calls, writes: () => calls.filter((c) => c.name === 'api_write') };
}

function open(bridge: HostBridge) {
  const services = createServices(bridge);
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ToastProvider>
          <PaymentForm record={record} onClose={() => undefined} />
        </ToastProvider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
}

const submit = () => screen.getByRole('button', { name: /Tahsilatı Kaydet|Yeniden gönder/ }) as HTMLButtonElement;

describe('payment form', () => {
  it('holds a payment whose answer was lost, locks it and resends the same request with its receipt', async () => {
    const h = host((n) => (n === 1 ? 'network' : 'ok'), true);
    open(h.bridge);
    await screen.findByText('Henüz tahsilat yok.');
    fireEvent.click(screen.getByRole('button', { name: 'Nakit' }));
    fireEvent.change(screen.getByPlaceholderText('0,00'), { target: { value: '250,50' } });
    fireEvent.click(screen.getByRole('button', { name: 'Dekont seç' }));
    await screen.findByText(/dekont.pdf · 2 KB. Seçildi. Kaydedince gönderilir./);
    fireEvent.click(submit());
    await screen.findByText(/Bu tahsilatın yanıtı alınamadı./);
    screen.getByText(/Dekont tahsilatla birlikte gönderildi; satır listede Dekont var ile görünüyorsa ikisi de kaydedilmiştir./);
    expect(submit().textContent).toBe('Yeniden gönder');
    expect((screen.getByPlaceholderText('0,00') as HTMLInputElement).closest('fieldset')!.disabled).toBe(true);

    await waitFor(() => expect(submit().disabled).toBe(false));
    fireEvent.click(submit());
    await screen.findByText('250,50₺ ödeme kaydedildi. Kalan ödeme 749,50₺.');
    const [first, second] = h.writes();
    expect(second!.args).toEqual(first!.args);
    expect(first!.args.body).toMatchObject({ amountCents: 25_050, paymentMethod: 'CASH', attachmentId: 'att_1', expectedUpdatedAt: '2026-11-03T08:00:00.000Z' });
    expect(h.calls.filter((c) => c.name === 'file_upload')).toHaveLength(1);
    await screen.findByText('Tahsilatlar 1 / 5');
  });

  it('refuses a payment above what remains and sends nothing', async () => {
    const h = host(() => 'ok');
    open(h.bridge);
    await screen.findByText('Henüz tahsilat yok.');
    fireEvent.click(screen.getByRole('button', { name: 'IBAN' }));
    fireEvent.click(screen.getByRole('button', { name: 'Tümü' }));
    expect((screen.getByPlaceholderText('0,00') as HTMLInputElement).value).toBe('1000');
    fireEvent.change(screen.getByPlaceholderText('0,00'), { target: { value: '1000,01' } });
    fireEvent.click(submit());
    await screen.findByText('Kalan ödeme 1.000,00₺. Daha yüksek bir ödeme kaydedilemez.');
    expect(h.writes()).toHaveLength(0);
    // The field is named by its label alone and reads its error, then what remains.
    const amount = screen.getByRole('textbox', { name: 'Ödenen Tutar' });
    expect(amount.getAttribute('aria-invalid')).toBe('true');
    const described = amount.getAttribute('aria-describedby')!.split(' ').map((id) => document.getElementById(id)?.textContent);
    expect(described).toEqual(['Kalan ödeme 1.000,00₺. Daha yüksek bir ödeme kaydedilemez.', 'Kalan tutar: 1.000,00₺']);
  });

  it('ties a missing method to the method group and puts focus there', async () => {
    open(host(() => 'ok').bridge);
    await screen.findByText('Henüz tahsilat yok.');
    fireEvent.change(screen.getByRole('textbox', { name: 'Ödenen Tutar' }), { target: { value: '10' } });
    fireEvent.click(submit());
    const group = screen.getByRole('group', { name: 'Ödeme yöntemi' });
    await waitFor(() => expect(document.activeElement).toBe(group));
    expect(document.getElementById(group.getAttribute('aria-describedby')!)?.textContent).toMatch(/yöntem/i);
  });
});
