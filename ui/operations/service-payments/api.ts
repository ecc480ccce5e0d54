import { z } from 'zod';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { checkBody, expectSameRecord, parseAnswer, readId, writeId } from '../../foundation/api/validate';

const METHOD = z.enum(['CASH', 'CARD', 'TRANSFER']);
export type PaymentMethod = z.infer<typeof METHOD>;
const PAYMENT_STATUS = z.enum(['PAYMENT_WAITING', 'PARTIAL_PAYMENT', 'PAID']);

export const paymentRowSchema = z
  .object({
    amountCents: z.number().int().min(1),
    attachment: z.object({ fileName: z.string(), id: z.string(), mimeType: z.string() }).strict().nullable(),
    createdAt: z.string(),
    editable: z.boolean(),
    note: z.string().nullable().optional(),
    paymentMethod: METHOD.nullable(),
    publicId: z.string(),
  })
  .strict();
export type PaymentRow = z.infer<typeof paymentRowSchema>;

// The workspace answer is larger than this; only these fields are read (and checked).
export const paymentStateSchema = z
  .object({
    publicId: z.string(),
    status: z.string(),
    updatedAt: z.string(),
    finalTotalCents: z.number().int(),
    paidAmountCents: z.number().int(),
    remainingAmountCents: z.number().int(),
    overpaidAmountCents: z.number().int(),
    paymentStatus: PAYMENT_STATUS,
    paymentRows: z.array(paymentRowSchema),
  })
  .passthrough()
  .transform(({ publicId, status, updatedAt, finalTotalCents, paidAmountCents, remainingAmountCents, overpaidAmountCents, paymentStatus, paymentRows }) => ({
    publicId,
    status,
    updatedAt,
    finalTotalCents,
    paidAmountCents,
    remainingAmountCents,
    overpaidAmountCents,
    paymentStatus,
    paymentRows,
  }));
export type PaymentState = z.output<typeof paymentStateSchema>;

export async function getServicePayments(get: ApiGet, id: string): Promise<PaymentState> {
  const state = parseAnswer(paymentStateSchema, await get(`/api/service-records/${readId(id)}/workspace`));
  return expectSameRecord(state, state.publicId, id);
}

export const serviceDraftSchema = z
  .object({ publicId: z.string(), status: z.string(), updatedAt: z.string(), completionDraft: z.unknown() })
  .passthrough()
  .refine((d) => 'completionDraft' in d)
  .transform(({ publicId, status, updatedAt, completionDraft }) => ({ publicId, status, updatedAt, completionDraft: (completionDraft ?? null) as unknown }));
export type ServiceDraft = z.output<typeof serviceDraftSchema>;

export async function getServiceDraft(get: ApiGet, id: string): Promise<ServiceDraft> {
  const d = parseAnswer(serviceDraftSchema, await get(`/api/service-records/${readId(id)}/workspace`));
  return expectSameRecord(d, d.publicId, id);
}

export const paymentAnswerSchema = z.object({ paidAmountCents: z.number().int().min(0), paymentStatus: PAYMENT_STATUS }).strict();
export type PaymentAnswer = z.infer<typeof paymentAnswerSchema>;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const STAMP = /^[0-9T:.Z-]{20,30}$/;
const amount = z.number().int().min(1).max(2_000_000_000);
const attachmentId = z.string().regex(/^[A-Za-z0-9_-]{1,64}$/);

export const createPaymentBodySchema = z
  .object({
    amountCents: amount,
    paymentMethod: METHOD,
    note: z.string().min(1).max(500).optional(),
    attachmentId: attachmentId.optional(),
    clientRequestId: z.string().regex(UUID),
    expectedUpdatedAt: z.string().min(1).max(40),
  })
  .strict();
export type CreatePaymentBody = z.infer<typeof createPaymentBodySchema>;

export const updatePaymentBodySchema = z
  .object({
    amountCents: amount,
    paymentMethod: METHOD.optional(),
    note: z.string().min(1).max(500).nullable().optional(),
    attachmentId: attachmentId.nullable().optional(),
    expectedUpdatedAt: z.string().min(1).max(40),
  })
  .strict();
export type UpdatePaymentBody = z.infer<typeof updatePaymentBodySchema>;

// The host moves the stamp into the query string; the body must hold it and nothing else.
const deletePaymentBodySchema = z.object({ expectedUpdatedAt: z.string().regex(STAMP) }).strict();

export async function createPaymentRow(write: ApiWrite, id: string, body: CreatePaymentBody): Promise<PaymentAnswer> {
  const path = `/api/service-records/${writeId(id)}/payment-rows`;
  return parseAnswer(paymentAnswerSchema, await write('POST', path, checkBody(createPaymentBodySchema, body)));
}

export async function updatePaymentRow(write: ApiWrite, id: string, rowId: string, body: UpdatePaymentBody): Promise<PaymentAnswer> {
  const path = `/api/service-records/${writeId(id)}/payment-rows/${writeId(rowId)}`;
  return parseAnswer(paymentAnswerSchema, await write('PATCH', path, checkBody(updatePaymentBodySchema, body)));
}

export async function deletePaymentRow(write: ApiWrite, id: string, rowId: string, expectedUpdatedAt: string): Promise<PaymentAnswer> {
  const path = `/api/service-records/${writeId(id)}/payment-rows/${writeId(rowId)}`;
  return parseAnswer(paymentAnswerSchema, await write('DELETE', path, checkBody(deletePaymentBodySchema, { expectedUpdatedAt })));
}

export const SERVICE_CATEGORIES = ['Periyodik Bakım', 'Ön Takım', 'Fren Sistemi', 'Triger Sistemi', 'Elektronik İşlemler', 'Lastik ve Jant', 'Diğer'] as const;
export const LEGACY_CATEGORIES = ['Arıza Tespiti', 'Onarım', 'Araç Kontrolü'] as const;
const ALL_CATEGORIES = [...SERVICE_CATEGORIES, ...LEGACY_CATEGORIES] as [string, ...string[]];

export const completionLineSchema = z
  .object({
    title: z.string().max(200).refine((s) => s.trim() !== ''),
    quantity: z.number().int().min(1).max(100),
    unitAmountCents: z.number().int().min(0).max(2_000_000_000),
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,16}$/).optional(),
    lineKind: z.enum(['OPERATION', 'PART']).optional(),
    partSource: z.enum(['LEGACY', 'MANUAL', 'CATALOG', 'SHOP_CARD']).optional(),
    unit: z.enum(['PIECE', 'SET', 'LITER', 'KILOGRAM']).optional(),
    stockCardPublicId: z.string().regex(/^[A-Za-z0-9_-]{1,32}$/).optional(),
    catalogProductPublicId: z.string().regex(/^[A-Za-z0-9_-]{1,32}$/).optional(),
    stockQuantity: z.string().max(16).regex(/^\d{1,12}(?:\.\d{1,3})?$/).optional(),
    priceIncludesVat: z.boolean(),
    vatRateBps: z.number().int().min(0).max(10000).optional(),
  })
  .strict()
  .refine((l) => l.lineKind !== 'OPERATION' || (l.stockCardPublicId === undefined && l.stockQuantity === undefined));
export type CompletionLine = z.infer<typeof completionLineSchema>;

export const completeBodySchema = z
  .object({
    items: z.array(completionLineSchema).min(1).max(100),
    laborChargeCents: z.number().int().min(0).max(2_000_000_000),
    laborDiscountCents: z.number().int().min(0).max(2_000_000_000),
    serviceCategory: z.enum(ALL_CATEGORIES),
    completionClientRequestId: z.string().regex(UUID),
    expectedUpdatedAt: z.string().regex(STAMP),
  })
  .strict()
  .refine((b) => b.laborDiscountCents <= b.laborChargeCents);
export type CompleteBody = z.infer<typeof completeBodySchema>;

const completeAnswer = z
  .object({ publicId: z.string(), status: z.literal('COMPLETED'), updatedAt: z.string(), completionClientRequestId: z.string() })
  .passthrough();

export async function completeService(write: ApiWrite, id: string, body: CompleteBody) {
  const path = `/api/service-records/${writeId(id)}/complete`;
  const answer = parseAnswer(completeAnswer, await write('POST', path, checkBody(completeBodySchema, body)));
  expectSameRecord(answer, answer.publicId, id);
  return expectSameRecord(answer, answer.completionClientRequestId, body.completionClientRequestId);
}
