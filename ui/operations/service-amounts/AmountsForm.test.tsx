// @vitest-environment jsdom
import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import type { HostBridge } from '../../foundation/bridge/bridge';
import { ToastProvider } from '../../foundation/ui/Toasts';
import type { Service } from '../services/api';
import { AmountsForm } from './AmountsForm';
import { serviceRecord, storedLine } from './fixtures';

afterEach(cleanup);

const base = serviceRecord({
  laborChargeCents: 50_000,
  updatedAt: '2026-11-03T08:00:00.000Z',
  items: [storedLine({ publicId: 'sli_op000001', title: 'Fren işçiliği', unitAmountCents: 100_000 })],
});

type Write = { method: string; path: string; body: Record<string, unknown> };

/** A host that answers the record and its workspace from `current`, and writes as `onWrite` says. */
function host(onWrite: (w: Write, n: number) => unknown, start: Service = base) {
  let current: Service = start;
  let draft: unknown = null;
  const writes: Write[] = [];
  const ok = (v: unknown) => ({ status: 200, body: JSON.stringify(v) });
  const bridge: HostBridge = {
    version: '0.3.0',
    async invoke(name, args) {
      if (name === 'api_get') {
        const path = args.path as string;
        if (path.endsWith('/workspace')) return ok({ publicId: current.publicId, updatedAt: current.updatedAt, completionDraft: draft });
        if (path === `/api/service-records/${base.publicId}`) return ok(current);
        if (path === '/api/commercial-lines/vat-rule') return ok({ cardVatRuleEnabled: false });
        throw { kind: 'http', status: 404, message: 'yok' };
      }
      if (name === 'api_write') {
        const w = args as unknown as Write;
        writes.push(structuredClone(w));
        const answer = onWrite(w, writes.length);
        if (answer instanceof Error) throw (answer as Error & { record: unknown }).record;
        return ok(answer);
      }
      throw { kind: 'http', message: 'bilinmiyor' };
    },
  };
  return { bridge, writes, move: (r: Service) => (current = r), setDraft: (d: unknown) => (draft = d) };
}

const failWith = (record: unknown) => Object.assign(new Error('x'), { record });

function open(bridge: HostBridge, record: Service = base) {
  const services = createServices(bridge);
  const onClose = vi.fn();
  render(
    <ServicesContext.Provider value={services}>
      <QueryClientProvider client={services.queryClient}>
        <ToastProvider>
          <AmountsForm record={record} onClose={onClose} />
        </ToastProvider>
      </QueryClientProvider>
    </ServicesContext.Provider>,
  );
  return onClose;
}

const saveButton = () => screen.getByRole('button', { name: /Kaydet|Yeniden gönder/ }) as HTMLButtonElement;
const laborInput = () => screen.getByText('İşçilik Ücreti').parentElement!.querySelector('input')!;

describe('amounts form saving', () => {
  it('holds a request that got no answer and resends it unchanged, fields locked', async () => {
    const h = host((w, n) => (n === 1 ? failWith({ kind: 'network', message: 'Ağ' }) : { publicId: base.publicId, status: 'IN_PROGRESS', updatedAt: 'u2' }));
    const onClose = open(h.bridge);
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    fireEvent.change(laborInput(), { target: { value: '600' } });
    fireEvent.click(saveButton());
    await screen.findByText(/Bu kaydın yanıtı alınamadı. Tutarlar kaydedilmiş olabilir./);
    expect(saveButton().textContent).toBe('Yeniden gönder');
    expect(laborInput().readOnly).toBe(true);
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(h.writes).toHaveLength(2);
    expect(h.writes[1]).toEqual(h.writes[0]);
    expect(h.writes[0]!.body).toMatchObject({ laborCharge: '600', expectedUpdatedAt: base.updatedAt, draftVersion: 5 });
    expect(h.writes[0]!.body.clientRequestId).toMatch(/^dse-/);
  });

  it('re-reads after a conflict, keeps the user value, names the clash and saves on the new stamp', async () => {
    const h = host((_w, n) =>
      n === 1 ? failWith({ kind: 'http', status: 409, code: 'STALE_RECORD', message: 'Değişti', detail: 'Kayıt siz düzenlerken değişti.' }) : { publicId: base.publicId, status: 'IN_PROGRESS', updatedAt: 'u3' },
    );
    const onClose = open(h.bridge);
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    fireEvent.change(laborInput(), { target: { value: '600' } });
    h.move({ ...base, laborChargeCents: 55_000, updatedAt: '2026-11-03T09:00:00.000Z', items: [...base.items, storedLine({ publicId: 'sli_new00001', title: 'Balata', unitAmountCents: 40_000 })] });
    fireEvent.click(saveButton());
    await screen.findByText('Servis yeniden okundu; ne değiştiği aşağıda yazıyor. Kontrol edip yeniden kaydedin.');
    screen.getByText('Kayıt siz düzenlerken değişti.');
    screen.getByText('Her iki yerde de değişen alanlar (sizinki duruyor): işçilik ücreti.');
    screen.getByText('"Balata" kalemi başka bir yerde eklenmiş; forma eklendi.');
    expect(laborInput().value).toBe('600');

    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const [first, second] = h.writes;
    expect(second!.body).toMatchObject({ expectedUpdatedAt: '2026-11-03T09:00:00.000Z', laborCharge: '600' });
    expect((second!.body.items as unknown[]).length).toBe(2);
    expect(second!.body.clientRequestId).not.toBe(first!.body.clientRequestId);
  });

  it('shows its errors only from the first save on and sends nothing while they stand', async () => {
    const h = host(() => ({ publicId: base.publicId, status: 'IN_PROGRESS', updatedAt: 'u2' }));
    open(h.bridge);
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    fireEvent.change(screen.getByText('İşçilik İskontosu').parentElement!.querySelector('input')!, { target: { value: '900' } });
    expect(screen.queryByText('İskonto işçilik ücretinden büyük olamaz.')).toBeNull();
    fireEvent.click(saveButton());
    await screen.findByText('İskonto işçilik ücretinden büyük olamaz.');
    expect(h.writes).toHaveLength(0);
  });

  it('in discount mode refuses while the mobile draft holds a purchase price, until a re-read finds it gone', async () => {
    const paid = serviceRecord({
      commercialEditLock: 'discount',
      laborChargeCents: 50_000,
      items: [storedLine({ publicId: 'sli_abcdefgh', lineKind: 'PART', partSource: 'MANUAL', title: 'Balata', unitAmountCents: 80_000, offStock: true })],
    });
    const h = host(() => ({ publicId: paid.publicId, status: 'IN_PROGRESS', updatedAt: 'u2' }), paid);
    h.setDraft({ items: [{ publicId: 'sli_abcdefgh', offStock: true, offStockUnitCost: '450,00' }], exitDraftSaved: true });
    const onClose = open(h.bridge, paid);
    await screen.findByText('Ödemesi başlamış servisin kalemleri değiştirilemez. Yalnız iskonto değişir.');
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    fireEvent.change(screen.getByText('İşçilik İskontosu').parentElement!.querySelector('input')!, { target: { value: '50' } });
    fireEvent.click(saveButton());
    await screen.findByText(
      'Mobil taslakta "Balata" kalemi için kaydedilmemiş bir alış fiyatı var. Ödemesi başlamış serviste bu yüzden iskonto kaydedilemiyor. Taslağı mobilde kaydedin ya da temizleyin.',
    );
    expect(h.writes).toHaveLength(0);

    h.setDraft(null);
    fireEvent.click(screen.getByRole('button', { name: 'Yeniden oku' }));
    await screen.findByText('Servis ve taslak yeniden okundu. Taslakta kaydedilmemiş alış fiyatı kalmadı; iskontoyu kaydedebilirsiniz.');
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(h.writes[0]!.body).toMatchObject({ discountCharge: '50', laborCharge: '500' });
  });
});
