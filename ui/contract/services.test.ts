import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { z } from 'zod';
import { activeServiceSchema, recentPartTypesSchema, serviceListSchema, serviceSchema, type Service } from '../operations/services/api';
import { countParams, listParams, TABS, DEFAULT_SORT } from '../operations/services/listModel';
import { ApiProblemError } from '../foundation/api/problem';
import type { ApiWrite } from '../foundation/api/request';
import { shopFeaturesSchema } from '../foundation/api/shopFeatures';
import { customerListSchema } from '../records/customers/api';
import { PHOTOS_NOT_FOUND } from '../operations/services/startFlow';
import {
  buildPartJobRequest,
  buildStartRequest,
  cancelService,
  deleteAnswerSchema,
  sendPartJobRequest,
  sendStartRequest,
  setServiceNote,
  updateServiceDetails,
} from '../operations/services/writes';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The Services screen's reads and writes against the service's own answers.
const binary = serviceBinary();

function pathOf(base: string, params: object): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) {
    if (v === undefined || v === false) continue;
    q.set(k === 'includePartJobs' ? 'includeKinds' : k, k === 'includePartJobs' ? 'PART_JOB' : String(v));
  }
  return `${base}?${q}`;
}

function expectShape(schema: z.ZodTypeAny, value: unknown) {
  const parsed = schema.safeParse(value);
  expect(parsed.success ? null : parsed.error.issues.slice(0, 5)).toBeNull();
}

describe('service records against the Workshop API service', () => {
  let service: RunningService;
  let token = '';
  const get = async (path: string) => {
    const answer = await service.call('GET', path, undefined, token);
    expect(answer.status, path).toBe(200);
    return answer.json;
  };

  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(binary);
    token = await signInOwner(service);
    // What the host does with an answer: a refusal's message travels as the problem's detail.
    ({ write } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  it.each(TABS.map((t) => [t.label, t.id] as const))('the list read of tab %s and its count match the description', async (_label, tab) => {
    const filter = { tab, search: '', customerPublicId: null, partJobs: true };
    const page = (await get(pathOf('/api/service-records', { ...listParams(filter, DEFAULT_SORT), offset: 0 }))) as { items: Service[] };
    expectShape(serviceListSchema, page);
    const status = TABS.find((t) => t.id === tab)!.status;
    if (status) {
      expect(page.items.every((s) => s.status === status)).toBe(true);
      expectShape(serviceListSchema, await get(pathOf('/api/service-records', countParams(filter, status))));
    }
  });

  it('reads one record, the open services of its vehicle and the recent part types', async () => {
    const list = serviceListSchema.parse(await get('/api/service-records?includeCancelled=true&limit=100'));
    const withVehicle = list.items.find((s) => s.vehiclePublicId !== null)!;
    expect(withVehicle).toBeDefined();
    const one = serviceSchema.parse(await get(`/api/service-records/${withVehicle.publicId}?withLineVat=true`));
    expect(one.publicId).toBe(withVehicle.publicId);
    const active = await get(`/api/service-records/active-for-vehicle?vehiclePublicId=${withVehicle.vehiclePublicId}`);
    expectShape(activeServiceSchema.array(), active);
    expectShape(recentPartTypesSchema, await get('/api/service-records/part-types/recent'));
  });

  it('deletes only with the current stamp and answers in the described form', async () => {
    const list = serviceListSchema.parse(await get('/api/service-records?status=COMPLETED&limit=100'));
    const target = list.items[0]!;
    const path = `/api/service-records/${target.publicId}/delete`;
    const stale = await service.call('POST', path, { expectedUpdatedAt: '2000-01-01T00:00:00.000Z' }, token);
    expect(stale.status).toBe(409);
    const done = await service.call('POST', path, { expectedUpdatedAt: target.updatedAt }, token);
    expect(done.status).toBe(200);
    expectShape(deleteAnswerSchema, done.json);
    expect((done.json as { publicId: string }).publicId).toBe(target.publicId);
  });

  it('edits details and notes, cancels, and then refuses a start whose photos the service does not hold', async () => {
    const list = serviceListSchema.parse(await get('/api/service-records?status=IN_PROGRESS&limit=100'));
    const open = list.items.find((s) => s.vehiclePublicId !== null && s.canEdit)!;
    expect(open, 'the seed has an open service').toBeDefined();
    const id = open.publicId;
    const km = (open.currentKm ?? 0) + 15;
    await updateServiceDetails(write, id, { currentKm: km, description: null, serviceType: 'Fren Kontrolü' });
    await setServiceNote(write, id, 'internal', ' Parça yolda ');
    await setServiceNote(write, id, 'customer', '   ');
    const edited = serviceSchema.parse(await get(`/api/service-records/${id}?withLineVat=true`));
    expect(edited).toMatchObject({ currentKm: km, description: null, serviceType: 'Fren Kontrolü', internalNote: 'Parça yolda' });
    expect(edited.customerNote ?? null).toBeNull();

    const cancelled = await cancelService(write, id, 'Müşteri vazgeçti', edited.paidAmountCents ?? 0);
    expect(cancelled.status).toBe('CANCELLED');

    const request = buildStartRequest({ vehiclePublicId: open.vehiclePublicId!, currentKm: 9_000_000, beforeAttachmentIds: ['att-none'] });
    const refused = await sendStartRequest(write, request).then(
      () => null,
      (e: unknown) => (e as ApiProblemError).problem,
    );
    expect(refused).toMatchObject({ status: 400, detail: PHOTOS_NOT_FOUND });
  });

  it('opens a part job once per request id when the shop has the feature', async () => {
    const features = shopFeaturesSchema.parse(await get('/api/shop/features'));
    const corporate = customerListSchema.parse(await get('/api/customers?customerType=CORPORATE&limit=100'));
    // The sample workshop takes part jobs and has corporate customers; without them this would check nothing.
    expect(features.partJobsEnabled).toBe(true);
    expect(corporate.length).toBeGreaterThan(0);
    const unknown = await service.call('POST', '/api/service-records/part-jobs', buildPartJobRequest({ customerPublicId: 'c-none', partType: 'Turbo', broughtByName: 'Ali' }), token);
    expect(unknown).toMatchObject({ status: 404, json: { code: 'NOT_FOUND' } });
    const request = buildPartJobRequest({ customerPublicId: corporate[0]!.publicId, partType: 'Turbo', broughtByName: 'Ali', broughtByPhone: '+905320001101' });
    const first = await sendPartJobRequest(write, request);
    const again = await sendPartJobRequest(write, request);
    expect(again.publicId).toBe(first.publicId);
    expect(again.replayed).toBe(true);
    const record = serviceSchema.parse(await get(`/api/service-records/${first.publicId}?withLineVat=true&includeKinds=PART_JOB`));
    expect(record.recordKind).toBe('PART_JOB');
  });
});
