// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { HostBridge } from '../../foundation/bridge/bridge';
import { clearAttempts } from './accountRules';
import { CollectionForm } from './CollectionForm';

afterEach(() => {
  cleanup();
  clearAttempts();
});

const jobs = [
  { serviceRecordPublicId: 'srv-a', serviceNumber: 'S-1', completedAt: '2026-01-05T09:00:00.000Z', totalPriceCents: 30_000, paidAmountCents: 0, remainingCents: 30_000 },
  { serviceRecordPublicId: 'srv-b', serviceNumber: 'S-2', completedAt: '2026-01-06T09:00:00.000Z', totalPriceCents: 90_000, paidAmountCents: 0, remainingCents: 90_000 },
];

/** A host whose writes land but whose answers are lost while `lose` says so. */
function host(lose: (n: number) => boolean) {
  const writes: Record<string, unknown>[] = [];
  const ok = (v: unknown) => ({ status: 200, body: JSON.stringify(v) });
  const bridge: HostBridge = {
    version: '0.3.0',
    async invoke(name, args) {
      if (name === 'api_get') return ok({ items: jobs });
      if (name === 'api_write') {
        const body = structuredClone(args.body) as { clientRequestId: string; amountCents: number; paymentMethod: string; allocations: { serviceRecordPublicId: string; amountCents: number }[] };
        writes.push(body);
        if (lose(writes.length)) throw { kind: 'network', message: 'Ağ' };
        const summary = { totalChargedCents: 120_000, totalPaidCents: 100_000, unallocatedCreditCents: 0, balanceCents: 20_000, outstandingJobCount: 1 };
        return ok({
          collection: { publicId: 'col-1', direction: 'IN', amountCents: body.amountCents, paymentMethod: body.paymentMethod, receivedAt: '2026-03-01T09:00:00.000Z', note: null, reversedAt: null },
          allocations: body.allocations.map((a, i) => ({ publicId: `alc-${i}`, ...a, releasedAt: null })),
          summary,
        });
      }
      return null;
    },
  };
  return { bridge, writes };
}

function open(bridge: HostBridge, services = createServices(bridge), onClose: () => void = () => undefined) {
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <CollectionForm mode={{ kind: 'create' }} customerId="cus-1" customerName="Ayşe Demir" onClose={onClose} />
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return services;
}

const row = (n: string) => screen.getByLabelText(`${n} için dağıtılacak tutar`) as HTMLInputElement;

describe('collection form', () => {
  it('prefills oldest first, and leaves typed rows alone when the amount changes', async () => {
    open(host(() => false).bridge);
    await screen.findByText(/En eski işten/);
    fireEvent.change(screen.getByLabelText('Tutar'), { target: { value: '1.000' } });
    await waitFor(() => expect(row('S-2').value).toBe('700'));
    expect(row('S-1').value).toBe('300');
    expect(screen.getByText('Dağıtılan: 1.000,00₺ · Cari alacağı olarak kalacak: 0,00₺')).toBeTruthy();
    fireEvent.change(row('S-1'), { target: { value: '100' } });
    fireEvent.change(screen.getByLabelText('Tutar'), { target: { value: '2.000' } });
    await waitFor(() => expect(screen.getByText('Dağıtılan: 800,00₺ · Cari alacağı olarak kalacak: 1.200,00₺')).toBeTruthy());
    expect(row('S-2').value).toBe('700');
  });

  it('holds a request whose answer was lost, and after closing and reopening resends it unchanged', async () => {
    const h = host((n) => n === 1);
    const services = open(h.bridge);
    await screen.findByText(/En eski işten/);
    fireEvent.change(screen.getByLabelText('Tutar'), { target: { value: '500' } });
    fireEvent.click(screen.getByRole('button', { name: 'Kredi Kartı' }));
    await waitFor(() => expect(row('S-1').value).toBe('300'));
    fireEvent.click(screen.getByRole('button', { name: 'Tahsilatı kaydet' }));
    await screen.findByText(/Tahsilat için yanıt alınamadı; kaydedilmiş olabilir\./);
    expect(row('S-1').disabled).toBe(true);

    cleanup();
    let closed = false;
    open(h.bridge, services, () => {
      closed = true;
    });
    await screen.findByText(/Tahsilat isteği gönderildi ama yanıt alınamadı/);
    expect((screen.getByLabelText('Tutar') as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByLabelText('Tutar') as HTMLInputElement).value).toBe('500');
    await waitFor(() => expect((screen.getByRole('button', { name: 'Tahsilatı kaydet' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Tahsilatı kaydet' }));
    await waitFor(() => expect(closed).toBe(true));
    expect(h.writes).toHaveLength(2);
    expect(h.writes[1]).toEqual(h.writes[0]);
    expect(h.writes[0]).toMatchObject({ amountCents: 50_000, paymentMethod: 'CARD', allocations: [{ serviceRecordPublicId: 'srv-a', amountCents: 30_000 }, { serviceRecordPublicId: 'srv-b', amountCents: 20_000 }] });
  });

  it('shows the first problem after a submit and sends nothing', async () => {
    const h = host(() => false);
    open(h.bridge);
    await screen.findByText(/En eski işten/);
    fireEvent.click(screen.getByRole('button', { name: 'Tahsilatı kaydet' }));
    expect(await screen.findByText('Tahsil edilen tutarı girin.')).toBeTruthy();
    expect(screen.getByText('Ödeme yöntemi seçin.')).toBeTruthy();
    expect(h.writes).toHaveLength(0);
  });
});
