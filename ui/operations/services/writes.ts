import { z } from 'zod';
import { publicIdText, str, strN } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail, REQUEST_REFUSED } from '../../foundation/api/problem';
import type { ApiWrite } from '../../foundation/api/request';
import { isRequestId, newRequestId } from '../../foundation/api/requestId';
import { checkBody, expectSameRecord, parseAnswer, writeId } from '../../foundation/api/validate';
import { MONEY_CEILING } from '../../foundation/format/money';
import { E164_PATTERN } from '../../foundation/format/phone';
import { vehicleSchema } from '../../records/vehicles/api';

export const KM_MAX = 9_999_999;
const km = z.number().int().min(0).max(KM_MAX);
const trimmedText = (max: number) => z.string().refine((t) => t.trim().length >= 1 && t.trim().length <= max);

/** What the service answers to an edit of a record: extra keys are its own business. */
export const recordWriteAnswerSchema = z.object({ publicId: str, status: str, updatedAt: str }).passthrough();
export type RecordWriteAnswer = z.infer<typeof recordWriteAnswerSchema>;

const base = (id: string) => `/api/service-records/${writeId(id)}`;

async function writeRecord(write: ApiWrite, method: 'PATCH' | 'POST', id: string, tail: string, body: Record<string, unknown>) {
  const answer = parseAnswer(recordWriteAnswerSchema, await write(method, `${base(id)}/${tail}`, body));
  return expectSameRecord(answer, answer.publicId, id);
}

// ---- start -----------------------------------------------------------------------------

export interface StartInput {
  vehiclePublicId: string;
  currentKm: number;
  beforeAttachmentIds: string[];
  description?: string;
  maintenancePeriodPublicId?: string;
  quotePublicId?: string;
}

const startBodySchema = z
  .object({
    vehiclePublicId: publicIdText,
    currentKm: km,
    beforeAttachmentIds: z
      .array(publicIdText)
      .min(1)
      .max(10)
      .refine((ids) => new Set(ids).size === ids.length),
    description: z.string().min(1).max(2000).optional(),
    clientRequestId: z.string().refine((v) => isRequestId(v, 'serviceStart')),
    maintenancePeriodPublicId: publicIdText.optional(),
    quotePublicId: publicIdText.optional(),
  })
  .strict();
export type StartRequest = z.infer<typeof startBodySchema>;

/**
 * The exact body of one start attempt. It is made once and kept, so a resend after an unknown
 * outcome carries the same request id and the service can answer with the record it made.
 */
export function buildStartRequest(input: StartInput): StartRequest {
  if (Object.hasOwn(input, 'clientRequestId')) fail(REQUEST_REFUSED);
  const body: Record<string, unknown> = {
    vehiclePublicId: input.vehiclePublicId,
    currentKm: input.currentKm,
    beforeAttachmentIds: input.beforeAttachmentIds,
    clientRequestId: newRequestId('serviceStart'),
  };
  if (input.description) body.description = input.description;
  if (input.maintenancePeriodPublicId) body.maintenancePeriodPublicId = input.maintenancePeriodPublicId;
  if (input.quotePublicId) body.quotePublicId = input.quotePublicId;
  return checkBody(startBodySchema, body);
}

export const startAnswerSchema = z
  .object({ publicId: str, status: z.string().min(1).max(40), vehiclePublicId: str })
  .passthrough();
export type StartAnswer = z.infer<typeof startAnswerSchema>;

export async function sendStartRequest(write: ApiWrite, request: StartRequest): Promise<StartAnswer> {
  const body = checkBody(startBodySchema, request);
  const answer = parseAnswer(startAnswerSchema, await write('POST', '/api/service-records/start', body));
  return expectSameRecord(answer, answer.vehiclePublicId, body.vehiclePublicId);
}

// ---- part job --------------------------------------------------------------------------

export interface PartJobInput {
  customerPublicId: string;
  partType: string;
  broughtByName: string;
  broughtByPhone?: string;
  description?: string;
}

const partJobBodySchema = z
  .object({
    clientRequestId: z.string().refine((v) => isRequestId(v, 'partJob')),
    customerPublicId: publicIdText,
    partType: trimmedText(80),
    broughtByName: trimmedText(120),
    broughtByPhone: z.string().regex(E164_PATTERN).optional(),
    description: trimmedText(2000).optional(),
  })
  .strict();
export type PartJobRequest = z.infer<typeof partJobBodySchema>;

export function buildPartJobRequest(input: PartJobInput): PartJobRequest {
  if (Object.hasOwn(input, 'clientRequestId')) fail(REQUEST_REFUSED);
  const body: Record<string, unknown> = {
    clientRequestId: newRequestId('partJob'),
    customerPublicId: input.customerPublicId,
    partType: input.partType.trim(),
    broughtByName: input.broughtByName.trim(),
  };
  if (input.broughtByPhone) body.broughtByPhone = input.broughtByPhone;
  if (input.description?.trim()) body.description = input.description.trim();
  return checkBody(partJobBodySchema, body);
}

export const partJobAnswerSchema = z
  .object({
    publicId: str,
    status: str,
    recordKind: z.literal('PART_JOB'),
    partType: str,
    customer: z.object({ publicId: str }).passthrough(),
    replayed: z.boolean().optional(),
  })
  .passthrough();
export type PartJobAnswer = z.infer<typeof partJobAnswerSchema>;

export async function sendPartJobRequest(write: ApiWrite, request: PartJobRequest): Promise<PartJobAnswer> {
  const body = checkBody(partJobBodySchema, request);
  const answer = parseAnswer(partJobAnswerSchema, await write('POST', '/api/service-records/part-jobs', body));
  return expectSameRecord(answer, answer.customer.publicId, body.customerPublicId);
}

// ---- delete ----------------------------------------------------------------------------

export const deleteAnswerSchema = z.object({ deletedAt: strN, publicId: str, status: z.literal('DELETED') }).strict();

/** The stamp makes a delete of a record someone changed meanwhile fail with 409. */
export async function deleteService(write: ApiWrite, id: string, expectedUpdatedAt: string) {
  const body = checkBody(z.object({ expectedUpdatedAt: z.string().min(1) }).strict(), { expectedUpdatedAt });
  const answer = parseAnswer(deleteAnswerSchema, await write('POST', `${base(id)}/delete`, body));
  return expectSameRecord(answer, answer.publicId, id);
}

// ---- workspace edits -------------------------------------------------------------------

export interface DetailsPatch {
  serviceType?: string;
  currentKm?: number;
  description?: string | null;
}

const detailsBodySchema = z
  .object({
    serviceType: trimmedText(80).optional(),
    currentKm: km.optional(),
    description: trimmedText(2000).nullable().optional(),
  })
  .strict()
  .refine((b) => Object.keys(b).length > 0);

export function updateServiceDetails(write: ApiWrite, id: string, patch: DetailsPatch) {
  return writeRecord(write, 'PATCH', id, 'active-details', checkBody(detailsBodySchema, patch));
}

export type NoteKind = 'internal' | 'customer';
const noteBodySchema = z.object({ note: z.string().min(1).max(500).nullable() }).strict();

/** A note that trims to nothing clears it. */
export function setServiceNote(write: ApiWrite, id: string, kind: NoteKind, note: string | null) {
  const trimmed = note?.trim() ?? '';
  const body = checkBody(noteBodySchema, { note: trimmed === '' ? null : trimmed });
  return writeRecord(write, 'PATCH', id, kind === 'internal' ? 'internal-note' : 'customer-note', body);
}

const cancelBodySchema = z
  .object({
    cancelReason: trimmedText(200),
    acknowledgedPaidAmountCents: z.number().int().min(0).max(MONEY_CEILING).optional(),
  })
  .strict();

export async function cancelService(write: ApiWrite, id: string, cancelReason: string, paidCents: number) {
  const body = checkBody(cancelBodySchema, {
    cancelReason: cancelReason.trim(),
    ...(paidCents > 0 ? { acknowledgedPaidAmountCents: paidCents } : {}),
  });
  const answer = await writeRecord(write, 'POST', id, 'cancel', body);
  if (answer.status !== 'CANCELLED') fail(BAD_RESPONSE);
  return answer;
}

export async function unlinkServiceQuote(write: ApiWrite, id: string) {
  const answer = parseAnswer(z.object({ publicId: str }).passthrough(), await write('DELETE', `${base(id)}/quote`, {}));
  return expectSameRecord(answer, answer.publicId, id);
}

// ---- vehicle owner ---------------------------------------------------------------------

const assignBodySchema = z
  .object({ customerPublicId: publicIdText, creationScope: z.literal('ACTIVE_SERVICE'), servicePublicId: publicIdText })
  .strict();

/** Gives a vehicle that came in without an owner its customer, for the visit just started. */
export async function assignVehicleCustomer(write: ApiWrite, vehiclePublicId: string, customerPublicId: string, servicePublicId: string) {
  const body = checkBody(assignBodySchema, { customerPublicId, creationScope: 'ACTIVE_SERVICE', servicePublicId });
  const answer = parseAnswer(vehicleSchema, await write('PATCH', `/api/vehicles/${writeId(vehiclePublicId)}/customer`, body));
  return expectSameRecord(answer, answer.publicId, vehiclePublicId);
}
