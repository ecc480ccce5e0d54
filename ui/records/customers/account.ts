import { z } from 'zod';
import { cents, str, strN } from '../../foundation/api/fields';
import { fail, BAD_RESPONSE } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { isRequestId } from '../../foundation/api/requestId';
import { checkBody, cursorParam, parseAnswer, readId, writeId } from '../../foundation/api/validate';

/** Collections (and the other direction, which the service never sends) are counted in kuruş. */
export const PAYMENT_METHODS = ['CASH', 'CARD', 'TRANSFER'] as const;
export type PaymentMethod = (typeof PAYMENT_METHODS)[number];
export const COLLECTION_CEILING = 2_147_483_647;

export const accountSummarySchema = z
  .object({
    totalChargedCents: cents,
    totalPaidCents: cents,
    unallocatedCreditCents: cents,
    balanceCents: cents,
    outstandingJobCount: z.number().int().nonnegative(),
  })
  .strict();
export type AccountSummary = z.infer<typeof accountSummarySchema>;

const jobSchema = z
  .object({
    publicId: str,
    serviceNumber: str,
    status: str,
    startedAt: strN,
    completedAt: strN,
    totalPriceCents: cents,
    paidAmountCents: cents,
    remainingCents: cents,
    vehicle: z.object({ publicId: str, plateNumber: str }).strict().nullable(),
    partType: strN,
  })
  .strict();

const collectionCore = {
  publicId: str,
  direction: z.literal('IN'),
  amountCents: cents,
  paymentMethod: str,
  receivedAt: str,
  note: strN,
  reversedAt: strN,
};

const allocationCore = { publicId: str, serviceRecordPublicId: str, amountCents: cents, releasedAt: strN };

const entrySchema = z.discriminatedUnion('type', [
  z.object({ type: z.literal('JOB'), job: jobSchema }).strict(),
  z
    .object({
      type: z.literal('COLLECTION'),
      collection: z.object({ ...collectionCore, allocations: z.array(z.object({ ...allocationCore, serviceNumber: str }).strict()) }).strict(),
    })
    .strict(),
]);
export type AccountEntry = z.infer<typeof entrySchema>;

export const accountPageSchema = z.object({ summary: accountSummarySchema, entries: z.array(entrySchema), nextCursor: strN }).strict();
export type AccountPage = z.infer<typeof accountPageSchema>;

export const openJobSchema = z
  .object({ serviceRecordPublicId: str, serviceNumber: str, completedAt: strN, totalPriceCents: cents, paidAmountCents: cents, remainingCents: cents })
  .strict();
export type OpenJob = z.infer<typeof openJobSchema>;
const openJobsSchema = z.object({ items: z.array(openJobSchema) }).strict();

export const collectionResultSchema = z
  .object({
    collection: z.object(collectionCore).strict(),
    allocations: z.array(z.object(allocationCore).strict()),
    summary: accountSummarySchema,
  })
  .strict();
export type CollectionResult = z.infer<typeof collectionResultSchema>;

const key = z.string().refine((v) => isRequestId(v, 'collection'));
const amount = z.number().int().min(1).max(COLLECTION_CEILING);
const trimmedText = (max: number) => z.string().refine((t) => t.trim().length >= 1 && t.trim().length <= max);
const allocationBody = z.object({ serviceRecordPublicId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/), amountCents: amount }).strict();
const distinctJobs = (list: { serviceRecordPublicId: string }[]) => new Set(list.map((a) => a.serviceRecordPublicId)).size === list.length;

export const createCollectionBodySchema = z
  .object({
    clientRequestId: key,
    amountCents: amount,
    paymentMethod: z.enum(PAYMENT_METHODS),
    receivedAt: z.string().regex(/^[0-9TZ:.-]{20,30}$/),
    note: trimmedText(500).optional(),
    allocations: z.array(allocationBody).max(100).refine(distinctJobs),
  })
  .strict()
  .refine((b) => b.allocations.reduce((s, a) => s + a.amountCents, 0) <= b.amountCents);
export type CreateCollectionBody = z.infer<typeof createCollectionBodySchema>;

export const allocateBodySchema = z.object({ clientRequestId: key, allocations: z.array(allocationBody).min(1).max(100).refine(distinctJobs) }).strict();
export type AllocateBody = z.infer<typeof allocateBodySchema>;

export const reasonBodySchema = z.object({ clientRequestId: key, reason: trimmedText(300) }).strict();
export type ReasonBody = z.infer<typeof reasonBodySchema>;

export async function readAccountPage(get: ApiGet, customerId: string, cursor?: string): Promise<AccountPage> {
  return parseAnswer(accountPageSchema, await get(`/api/customers/${readId(customerId)}/account`, { cursor: cursorParam(cursor) }));
}

export async function readOpenJobs(get: ApiGet, customerId: string): Promise<OpenJob[]> {
  return parseAnswer(openJobsSchema, await get(`/api/customers/${readId(customerId)}/open-jobs`)).items;
}

/** Every requested allocation must come back with the same job and amount. */
function holdsAllocations(result: CollectionResult, asked: { serviceRecordPublicId: string; amountCents: number }[]): boolean {
  return asked.every((a) => result.allocations.some((r) => r.serviceRecordPublicId === a.serviceRecordPublicId && r.amountCents === a.amountCents));
}

function checked(result: CollectionResult, ok: boolean): CollectionResult {
  if (!ok) fail(BAD_RESPONSE);
  return result;
}

const base = (customerId: string) => `/api/customers/${writeId(customerId)}/collections`;

export async function recordCollection(write: ApiWrite, customerId: string, body: CreateCollectionBody): Promise<CollectionResult> {
  const sent = checkBody(createCollectionBodySchema, body);
  const r = parseAnswer(collectionResultSchema, await write('POST', base(customerId), sent));
  return checked(r, r.collection.amountCents === sent.amountCents && r.collection.paymentMethod === sent.paymentMethod && holdsAllocations(r, sent.allocations));
}

export async function allocateCredit(write: ApiWrite, customerId: string, collectionId: string, body: AllocateBody): Promise<CollectionResult> {
  const sent = checkBody(allocateBodySchema, body);
  const r = parseAnswer(collectionResultSchema, await write('POST', `${base(customerId)}/${writeId(collectionId)}/allocations`, sent));
  return checked(r, r.collection.publicId === collectionId && holdsAllocations(r, sent.allocations));
}

export async function reverseCollection(write: ApiWrite, customerId: string, collectionId: string, body: ReasonBody): Promise<CollectionResult> {
  const sent = checkBody(reasonBodySchema, body);
  const r = parseAnswer(collectionResultSchema, await write('POST', `${base(customerId)}/${writeId(collectionId)}/reverse`, sent));
  return checked(r, r.collection.publicId === collectionId && r.collection.reversedAt !== null);
}

export async function releaseAllocation(write: ApiWrite, customerId: string, collectionId: string, allocationId: string, body: ReasonBody): Promise<CollectionResult> {
  const sent = checkBody(reasonBodySchema, body);
  const path = `${base(customerId)}/${writeId(collectionId)}/allocations/${writeId(allocationId)}/release`;
  const r = parseAnswer(collectionResultSchema, await write('POST', path, sent));
  return checked(r, r.collection.publicId === collectionId && r.allocations.some((a) => a.publicId === allocationId && a.releasedAt !== null));
}
