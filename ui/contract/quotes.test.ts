import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { problemOf } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { newRequestId } from '../foundation/api/requestId';
import { createPartSearch } from '../operations/service-amounts/api';
import { newLine } from '../operations/service-amounts/editableLine';
import { applyPick } from '../operations/service-amounts/lineEdits';
import { randomUUID } from 'node:crypto';
import { attachmentSchema } from '../foundation/api/files';
import { getService, listActiveServicesForVehicle, type Service } from '../operations/services/api';
import { findLinkedQuote } from '../operations/services/linkedQuote';
import { buildStartRequest, sendStartRequest, unlinkServiceQuote } from '../operations/services/writes';
import { listVehicles } from '../records/vehicles/api';
import { approveQuote, createQuote, type Quote, deleteQuote, getQuote, listQuotes, rejectQuote, setQuoteNote, updateQuotePricing } from '../operations/quotes/api';
import { buildCreateBody, buildPricingBody, eligibleService, valuesFromQuote, type QuoteValues } from '../operations/quotes/quoteForm';
import { editBlocker, profitOf } from '../operations/quotes/quoteRules';
import { hostStandIn, serviceBinary, signInOwner, startService, tinyPng, uploadAsHost, type RunningService } from './service';

// Every quote route through the UI's own client operations, their bodies built by the form's
// rules and their answers held to the strict descriptions.
const binary = serviceBinary();

describe('quotes against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;
  let token: string;

  beforeAll(async () => {
    service = await startService(binary);
    token = await signInOwner(service);
    ({ get, write } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  const codeOf = async (p: Promise<unknown>) => {
    try {
      await p;
      return 'none';
    } catch (e) {
      return problemOf(e).code ?? String(problemOf(e).status);
    }
  };

  async function newQuote(vehiclePublicId: string | null = null): Promise<{ id: string; values: QuoteValues }> {
    const [part] = (await createPartSearch(get)({ q: 'Motor yağı', withVat: false })).items;
    expect(part).toBeDefined();
    const oil = applyPick(newLine('PART'), part!).line;
    const values: QuoteValues = {
      lines: [{ ...newLine('OPERATION'), title: 'Rot balans', unitAmount: '1.250,50', unitCost: '400' }, { ...oil, quantity: '4,5', unitAmount: '420' }],
      labor: '300',
      discount: '50',
      vatEnabled: true,
      note: 'Fiyatlar bir hafta geçerlidir.',
    };
    const quote = await createQuote(write, buildCreateBody(values, newRequestId('quoteCreate'), null, vehiclePublicId));
    return { id: quote.publicId, values };
  }

  it('lists every tab and reads each quote with its lines in the described form', async () => {
    for (const tab of [undefined, 'waiting', 'approved', 'rejected']) {
      const list = await listQuotes(get, { tab });
      expect(list.length).toBeGreaterThan(0);
    }
    for (const q of await listQuotes(get, {})) {
      const one = await getQuote(get, q.publicId);
      expect(one.items.map((l) => l.publicId)).toEqual(q.items.map((l) => l.publicId));
    }
  });

  it('creates a quote whose lines the desktop can edit again, with totals in kuruş', async () => {
    const { id } = await newQuote();
    const quote = await getQuote(get, id);
    expect(quote.status).toBe('WAITING');
    expect(quote.items.map((l) => l.lineTotalCents)).toEqual([125_050, 189_000]);
    expect(quote.totalCents).toBe(((125_050 + 189_000 + 25_000) * 12) / 10);
    expect(editBlocker(quote)).toBeNull();
    expect(profitOf(quote, 15)).toBeNull();
  });

  it('prices, notes, approves and refuses what an approved quote no longer allows', async () => {
    const { id } = await newQuote();
    const quote = await getQuote(get, id);
    const values = valuesFromQuote(quote);
    values.lines = values.lines.slice(0, 1);
    values.vatEnabled = false;
    const priced = await updateQuotePricing(write, id, buildPricingBody(values, quote.updatedAt));
    expect(priced.totalCents).toBe(125_050 + 25_000);
    expect(profitOf(await getQuote(get, id), 15)).toEqual({ cost: 40_000, profit: 150_050 - 40_000 });
    expect(await codeOf(updateQuotePricing(write, id, buildPricingBody(values, quote.updatedAt)))).toBe('STALE_RECORD');
    expect((await setQuoteNote(write, id, 'Yeni not')).note).toBe('Yeni not');
    expect((await approveQuote(write, id)).status).toBe('APPROVED');
    expect(await codeOf(approveQuote(write, id))).toBe('QUOTE_NOT_WAITING');
    expect(await codeOf(rejectQuote(write, id))).toBe('QUOTE_NOT_WAITING');
  });

  it('rejects and deletes', async () => {
    const { id } = await newQuote();
    expect((await rejectQuote(write, id)).status).toBe('REJECTED');
    await deleteQuote(write, id);
    expect(await codeOf(getQuote(get, id))).toBe('NOT_FOUND');
  });

  it('detaches a quote from its service and sees it approved again', async () => {
    const linked = (await listQuotes(get, {})).find((q) => q.status === 'SERVICE_STARTED' && q.servicePublicId !== null)!;
    expect(linked).toBeDefined();
    expect(await codeOf(approveQuote(write, linked.publicId))).toBe('QUOTE_LINKED');
    await unlinkServiceQuote(write, linked.servicePublicId!);
    const back = await getQuote(get, linked.publicId);
    expect([back.status, back.servicePublicId]).toEqual(['APPROVED', null]);
  });

  // The facts a service line and a quote line must share; a measured quantity is spelled
  // differently by the two records.
  const quoteLineFacts = (q: Quote) =>
    q.items.map((l) => [l.title, l.lineKind, Math.round(Number(l.stockQuantity ?? l.quantity) * 1000), l.unit, l.unitAmountCents, l.stockCardPublicId]);
  const serviceLineFacts = (s: Service) => s.items.map((l) => [l.title, l.lineKind, Math.round(l.quantity * 1000), l.unit, l.unitAmountCents, l.stockCardId]);

  async function vehicleByPlate(plate: string) {
    const [v] = await listVehicles(get, { search: plate });
    expect(v?.plateNumber).toBe(plate);
    return v!;
  }

  it('starts a service from an approved quote: the same lines and total, linked both ways', async () => {
    const passat = await vehicleByPlate('34TR2024');
    expect(await listActiveServicesForVehicle(get, passat.publicId)).toEqual([]);
    const { id } = await newQuote(passat.publicId);
    await approveQuote(write, id);
    const upload = await uploadAsHost(service, token, { purpose: 'entryPhoto', context: passat.publicId, name: 'giris.png', contentType: 'image/png', bytes: tinyPng(), requestId: `upl-${randomUUID()}` });
    const photo = attachmentSchema.parse(upload.json);
    const started = await sendStartRequest(write, buildStartRequest({ vehiclePublicId: passat.publicId, currentKm: passat.currentKm ?? 0, beforeAttachmentIds: [photo.id], quotePublicId: id }));

    const record = await getService(get, started.publicId);
    const quote = await getQuote(get, id);
    expect([quote.status, quote.servicePublicId, quote.serviceNumber]).toEqual(['SERVICE_STARTED', record.publicId, record.serviceNumber]);
    expect(record.quoteId).toBe(id);
    expect(findLinkedQuote(await listQuotes(get, { vehiclePublicId: passat.publicId }), record.publicId)?.publicId).toBe(id);
    expect(serviceLineFacts(record)).toEqual(quoteLineFacts(quote));
    expect([record.laborChargeCents, record.laborDiscountCents, record.vatEnabled]).toEqual([quote.laborFeeCents, quote.laborDiscountCents, quote.vatEnabled]);
    expect(record.totalPriceCents).toBe(quote.totalCents);
    // A started quote starts nothing else and is no longer decided.
    expect(await codeOf(approveQuote(write, id))).toBe('QUOTE_LINKED');
  });

  it('saves a new quote for a vehicle with an open service onto that service, replacing its lines', async () => {
    const egea = await vehicleByPlate('34KLM456');
    const open = eligibleService(await listActiveServicesForVehicle(get, egea.publicId));
    expect(open).not.toBeNull();
    const before = await getService(get, open!.publicId);
    const { id } = await newQuote(egea.publicId);
    const quote = await getQuote(get, id);
    expect([quote.status, quote.servicePublicId]).toEqual(['SERVICE_STARTED', open!.publicId]);
    expect(quote.approvedAt).not.toBeNull();
    const after = await getService(get, open!.publicId);
    expect(serviceLineFacts(after)).toEqual(quoteLineFacts(quote));
    expect(serviceLineFacts(after)).not.toEqual(serviceLineFacts(before));
    expect(after.totalPriceCents).toBe(quote.totalCents);
    expect(eligibleService(await listActiveServicesForVehicle(get, egea.publicId))).toBeNull();
  });
});
