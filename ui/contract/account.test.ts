import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newRequestId } from '../foundation/api/requestId';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { listCustomers } from '../records/customers/api';
import { allocateCredit, readAccountPage, readOpenJobs, recordCollection, releaseAllocation, reverseCollection } from '../records/customers/account';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// A customer's account and its collections, parsed and checked by the account section's own client.
describe('customer account against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(serviceBinary());
    ({ get, write } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);
  afterAll(async () => service?.stop());

  it('takes a collection over the open jobs, replays it, releases, spreads the credit and reverses it', async () => {
    const owing = (await listCustomers(get, { limit: 100, hasBalance: true }))[0]!;
    const before = await readAccountPage(get, owing.publicId);
    const jobs = await readOpenJobs(get, owing.publicId);
    expect(jobs.length).toBeGreaterThan(0);
    const job = jobs[0]!;
    const body = {
      clientRequestId: newRequestId('collection'),
      amountCents: job.remainingCents + 500,
      paymentMethod: 'CARD' as const,
      receivedAt: new Date().toISOString(),
      note: 'Kasadan',
      allocations: [{ serviceRecordPublicId: job.serviceRecordPublicId, amountCents: job.remainingCents }],
    };
    const made = await recordCollection(write, owing.publicId, body);
    expect(await recordCollection(write, owing.publicId, body)).toEqual(made);
    expect(made.summary.unallocatedCreditCents).toBe(before.summary.unallocatedCreditCents + 500);
    expect(made.summary.totalPaidCents).toBe(before.summary.totalPaidCents + job.remainingCents);
    expect((await readOpenJobs(get, owing.publicId)).map((j) => j.serviceRecordPublicId)).not.toContain(job.serviceRecordPublicId);

    const collectionId = made.collection.publicId;
    const [allocation] = made.allocations;
    const released = await releaseAllocation(write, owing.publicId, collectionId, allocation!.publicId, { clientRequestId: newRequestId('collection'), reason: 'Yanlış iş' });
    expect(released.summary.unallocatedCreditCents).toBe(made.summary.unallocatedCreditCents + job.remainingCents);
    const spread = await allocateCredit(write, owing.publicId, collectionId, {
      clientRequestId: newRequestId('collection'),
      allocations: [{ serviceRecordPublicId: job.serviceRecordPublicId, amountCents: 100 }],
    });
    expect(spread.allocations).toHaveLength(2);
    const reversed = await reverseCollection(write, owing.publicId, collectionId, { clientRequestId: newRequestId('collection'), reason: 'Kart iptal' });
    expect(reversed.summary).toEqual(before.summary);

    const page = await readAccountPage(get, owing.publicId);
    const shown = page.entries.find((e) => e.type === 'COLLECTION' && e.collection.publicId === collectionId);
    expect(shown?.type === 'COLLECTION' && shown.collection.allocations.every((a) => a.releasedAt !== null)).toBe(true);
  });

  it('refuses a reused key for another request and answers 409 for an overdrawn credit', async () => {
    const owing = (await listCustomers(get, { limit: 100, hasBalance: true }))[0]!;
    const job = (await readOpenJobs(get, owing.publicId))[0]!;
    const made = await recordCollection(write, owing.publicId, {
      clientRequestId: newRequestId('collection'),
      amountCents: 100,
      paymentMethod: 'CASH',
      receivedAt: new Date().toISOString(),
      allocations: [],
    });
    const body = { clientRequestId: newRequestId('collection'), allocations: [{ serviceRecordPublicId: job.serviceRecordPublicId, amountCents: 101 }] };
    await expect(allocateCredit(write, owing.publicId, made.collection.publicId, body)).rejects.toMatchObject({ problem: { status: 409, code: 'COLLECTION_OVER_ALLOCATED' } });
    const reuse = { ...body, allocations: [{ serviceRecordPublicId: job.serviceRecordPublicId, amountCents: 50 }] };
    await allocateCredit(write, owing.publicId, made.collection.publicId, reuse);
    await expect(allocateCredit(write, owing.publicId, made.collection.publicId, { ...reuse, allocations: [{ serviceRecordPublicId: job.serviceRecordPublicId, amountCents: 40 }] })).rejects.toMatchObject({
      problem: { status: 409, code: 'COLLECTION_CLIENT_REQUEST_MISMATCH' },
    });
  });
});
