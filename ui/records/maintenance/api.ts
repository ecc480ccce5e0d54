import { z } from 'zod';
import { bool, publicIdText, str, strN } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { isRequestId, newRequestId } from '../../foundation/api/requestId';
import { checkBody, expectSameRecord, parseAnswer, readId, writeId } from '../../foundation/api/validate';
import { isCalendarDay } from '../../foundation/format/dates';

export const PERIOD_STATUSES = ['active', 'completed', 'done_elsewhere', 'replaced', 'canceled'] as const;
export const CLOSE_REASONS = ['completed', 'done_elsewhere', 'replaced', 'canceled'] as const;
export const CONTACT_METHODS = ['call', 'whatsapp'] as const;
export const CONTACT_OUTCOMES = ['contacted', 'unreachable', 'will_come', 'later', 'done_elsewhere'] as const;
export type CloseReason = (typeof CLOSE_REASONS)[number];
export type ContactMethod = (typeof CONTACT_METHODS)[number];
export type ContactOutcome = (typeof CONTACT_OUTCOMES)[number];

const day = z.string().refine(isCalendarDay);
const serviceRef = z.object({ publicId: str, title: str, serviceType: strN }).strict().nullable();

export const contactSchema = z
  .object({ publicId: str, createdAt: str, createdByName: strN, method: z.enum(CONTACT_METHODS), outcome: z.enum(CONTACT_OUTCOMES) })
  .strict();
export type MaintenanceContact = z.infer<typeof contactSchema>;

export const periodSchema = z
  .object({
    publicId: str,
    status: z.enum(PERIOD_STATUSES),
    nextMaintenanceDate: day,
    derived: z
      .object({
        daysUntil: z.number().int().nullable(),
        isOverdue: bool,
        isApproaching: bool,
        urgency: z.enum(['overdue', 'approaching', 'scheduled']).nullable(),
      })
      .strict(),
    vehicle: z.object({ publicId: str, plateNumber: str, brand: str, model: str, year: z.number().int().nullable() }).strict(),
    customer: z.object({ publicId: str, fullName: str, phone: strN }).strict().nullable(),
    sourceService: serviceRef,
    completedService: serviceRef,
    createdAt: str,
    closedAt: strN,
    remindersStoppedAt: strN,
    contacts: z.array(contactSchema).optional(),
  })
  .strict();
export type MaintenancePeriod = z.infer<typeof periodSchema>;

export const closeResultSchema = z.object({ period: periodSchema, nextPeriod: periodSchema.nullable() }).strict();
export type CloseResult = z.infer<typeof closeResultSchema>;

export const LIST_LIMIT = 200;
export type PeriodScope = 'all' | 'active' | 'history';

export async function listMaintenancePeriods(get: ApiGet, scope: PeriodScope): Promise<MaintenancePeriod[]> {
  const answer = parseAnswer(z.array(periodSchema).max(LIST_LIMIT), await get('/api/maintenance-periods', { scope, limit: String(LIST_LIMIT) }));
  // A list of the other kind would file closed periods as open ones, or the reverse.
  if (scope === 'active' && answer.some((p) => p.status !== 'active')) fail(BAD_RESPONSE);
  if (scope === 'history' && answer.some((p) => p.status === 'active')) fail(BAD_RESPONSE);
  return answer;
}

export async function getMaintenancePeriod(get: ApiGet, id: string): Promise<MaintenancePeriod> {
  const answer = parseAnswer(periodSchema, await get(`/api/maintenance-periods/${readId(id)}`));
  return expectSameRecord(answer, answer.publicId, id);
}

const createBodySchema = z
  .object({ vehiclePublicId: publicIdText, nextMaintenanceDate: day, clientRequestId: z.string().refine((v) => isRequestId(v, 'maintenanceCreate')) })
  .strict();
export type CreateRequest = z.infer<typeof createBodySchema>;

/** Made once per form, so a resend after a lost answer repeats the same attempt. */
export function buildCreateRequest(vehiclePublicId: string, nextMaintenanceDate: string): CreateRequest {
  return checkBody(createBodySchema, { vehiclePublicId, nextMaintenanceDate, clientRequestId: newRequestId('maintenanceCreate') });
}

export async function createMaintenancePeriod(write: ApiWrite, request: CreateRequest): Promise<MaintenancePeriod> {
  const body = checkBody(createBodySchema, request);
  const answer = parseAnswer(periodSchema, await write('POST', '/api/maintenance-periods', body));
  return expectSameRecord(answer, answer.vehicle.publicId, body.vehiclePublicId);
}

export async function changeDueDay(write: ApiWrite, id: string, nextMaintenanceDate: string): Promise<MaintenancePeriod> {
  const body = checkBody(z.object({ nextMaintenanceDate: day }).strict(), { nextMaintenanceDate });
  const answer = parseAnswer(periodSchema, await write('PATCH', `/api/maintenance-periods/${writeId(id)}`, body));
  return expectSameRecord(answer, answer.publicId, id);
}

const closeBodySchema = z
  .object({
    status: z.enum(CLOSE_REASONS),
    newPeriod: z.object({ nextMaintenanceDate: day, clientRequestId: z.string().refine((v) => isRequestId(v, 'maintenanceFollowUp')) }).strict().optional(),
  })
  .strict();
export type CloseRequest = z.infer<typeof closeBodySchema>;

export function buildCloseRequest(status: CloseReason, nextDay: string | null): CloseRequest {
  return checkBody(closeBodySchema, {
    status,
    ...(nextDay !== null ? { newPeriod: { nextMaintenanceDate: nextDay, clientRequestId: newRequestId('maintenanceFollowUp') } } : {}),
  });
}

export async function closeMaintenancePeriod(write: ApiWrite, id: string, request: CloseRequest): Promise<CloseResult> {
  const body = checkBody(closeBodySchema, request);
  const answer = parseAnswer(closeResultSchema, await write('POST', `/api/maintenance-periods/${writeId(id)}/close`, body));
  expectSameRecord(answer, answer.period.publicId, id);
  if (answer.period.status !== body.status) fail(BAD_RESPONSE);
  // A next period exactly when one was asked for: anything else is not the answer to this close.
  if ((answer.nextPeriod !== null) !== (body.newPeriod !== undefined)) fail(BAD_RESPONSE);
  return answer;
}

const contactBodySchema = z
  .object({ method: z.enum(CONTACT_METHODS), outcome: z.enum(CONTACT_OUTCOMES), clientRequestId: z.string().refine((v) => isRequestId(v, 'maintenanceContact')) })
  .strict();
export type ContactRequest = z.infer<typeof contactBodySchema>;

export function buildContactRequest(method: ContactMethod, outcome: ContactOutcome): ContactRequest {
  return checkBody(contactBodySchema, { method, outcome, clientRequestId: newRequestId('maintenanceContact') });
}

export async function logContact(write: ApiWrite, id: string, request: ContactRequest): Promise<MaintenancePeriod> {
  const body = checkBody(contactBodySchema, request);
  const answer = parseAnswer(periodSchema, await write('POST', `/api/maintenance-periods/${writeId(id)}/contacts`, body));
  return expectSameRecord(answer, answer.publicId, id);
}
