import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { attachmentSchema, type Attachment } from '../foundation/api/files';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { listQuotes } from '../operations/quotes/api';
import { createPaymentRow, getServicePayments } from '../operations/service-payments/api';
import { getService, listActiveServicesForVehicle, serviceListSchema } from '../operations/services/api';
import { findLinkedQuote } from '../operations/services/linkedQuote';
import { buildStartRequest, sendStartRequest } from '../operations/services/writes';
import { listVehicles } from '../records/vehicles/api';
import { hostStandIn, serviceBinary, signInOwner, startService, tinyPng, uploadAsHost, type RunningService, type UploadPurpose } from './service';

// The photos and receipts the service screens upload, sent as the host sends them, and the
// quotes the service panel reads to find its linked quote.
const binary = serviceBinary();

// The smallest file the service's check of the bytes takes for a PDF.
const PDF = Buffer.from('%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n');

describe('uploads and linked quotes against the Workshop API service', () => {
  let service: RunningService;
  let token = '';
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(binary);
    token = await signInOwner(service);
    ({ get, write } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  async function upload(purpose: UploadPurpose, context: string | null, name = 'foto.png', bytes = tinyPng(), contentType = 'image/png'): Promise<Attachment> {
    const answer = await uploadAsHost(service, token, { purpose, context, name, contentType, bytes, requestId: `upl-${randomUUID()}` });
    expect(answer.status, JSON.stringify(answer.json)).toBeLessThan(300);
    const parsed = attachmentSchema.safeParse(answer.json);
    expect(parsed.success ? null : parsed.error.issues.slice(0, 5)).toBeNull();
    return parsed.data!;
  }

  async function freeVehicle() {
    for (const v of await listVehicles(get, { limit: 100 })) {
      if ((await listActiveServicesForVehicle(get, v.publicId)).length === 0) return v;
    }
    throw new Error('the seed has no vehicle without an open service');
  }

  it('starts a service on an uploaded entry photo and adds an exit photo, both in the record as described', async () => {
    const vehicle = await freeVehicle();
    const entry = await upload('entryPhoto', vehicle.publicId, 'giris.png');
    expect(entry).toMatchObject({ kind: 'BEFORE_SERVICE', vehicleId: vehicle.publicId, serviceRecordId: null, mimeType: 'image/png' });

    const started = await sendStartRequest(write, buildStartRequest({ vehiclePublicId: vehicle.publicId, currentKm: (vehicle.currentKm ?? 0) + 10, beforeAttachmentIds: [entry.id] }));
    const exit = await upload('exitPhoto', started.publicId, 'cikis.png');
    expect(exit).toMatchObject({ kind: 'AFTER_SERVICE', serviceRecordId: started.publicId, vehicleId: null });

    const record = await getService(get, started.publicId);
    const kinds = Object.fromEntries(record.attachments.map((a) => [a.id, a.kind]));
    expect(kinds).toEqual({ [entry.id]: 'BEFORE_SERVICE', [exit.id]: 'AFTER_SERVICE' });
  });

  it('refuses an exit photo for a service of no shop it knows', async () => {
    const answer = await uploadAsHost(service, token, { purpose: 'exitPhoto', context: 'srv_nowhere', name: 'x.png', contentType: 'image/png', bytes: tinyPng(), requestId: `upl-${randomUUID()}` });
    expect(answer.status).toBe(404);
  });

  it.each([
    ['an image receipt', 'dekont.png', tinyPng(), 'image/png'],
    ['a PDF receipt', 'dekont.pdf', PDF, 'application/pdf'],
  ])('attaches %s to a payment row, which the payment list shows with its type', async (_name, fileName, bytes, mime) => {
    const list = serviceListSchema.parse(await get('/api/service-records', { status: 'IN_PROGRESS', limit: '100' }));
    let target: { id: string; state: Awaited<ReturnType<typeof getServicePayments>> } | null = null;
    for (const s of list.items) {
      const state = await getServicePayments(get, s.publicId);
      if (state.remainingAmountCents >= 100 && state.paymentRows.length < 5) {
        target = { id: s.publicId, state };
        break;
      }
    }
    expect(target, 'the seed has an open service with money due').not.toBeNull();

    const receipt = await upload('paymentProof', null, fileName, bytes, mime);
    expect(receipt).toMatchObject({ kind: 'PAYMENT_PROOF', mimeType: mime, serviceRecordId: null, vehicleId: null });
    await createPaymentRow(write, target!.id, { amountCents: 100, paymentMethod: 'CARD', attachmentId: receipt.id, clientRequestId: randomUUID(), expectedUpdatedAt: target!.state.updatedAt });

    const after = await getServicePayments(get, target!.id);
    const row = after.paymentRows.find((r) => r.attachment?.id === receipt.id);
    expect(row?.attachment).toEqual({ id: receipt.id, fileName, mimeType: mime });
  });

  it('finds a service’s linked quote among its vehicle’s quotes', async () => {
    const list = serviceListSchema.parse(await get('/api/service-records', { includeCancelled: 'true', limit: '100' }));
    const linked = list.items.find((s) => s.quoteId !== null && s.vehiclePublicId !== null);
    expect(linked, 'the seed has a service started from a quote').toBeDefined();

    const quotes = await listQuotes(get, { vehiclePublicId: linked!.vehiclePublicId! });
    expect(quotes.length).toBeGreaterThan(0);
    expect(quotes.every((q) => q.vehiclePublicId === linked!.vehiclePublicId)).toBe(true);
    expect(findLinkedQuote(quotes, linked!.publicId)?.publicId).toBe(linked!.quoteId);

    const unlinked = list.items.find((s) => s.quoteId === null && s.vehiclePublicId !== null)!;
    expect(findLinkedQuote(await listQuotes(get, { vehiclePublicId: unlinked.vehiclePublicId! }), unlinked.publicId)).toBeNull();
  });
});
