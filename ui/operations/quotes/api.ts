import { z } from 'zod';
import { anyJson, bool, cents, centsN, num, numN, publicIdText, qty, str, strN } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { isRequestId } from '../../foundation/api/requestId';
import { checkBody, expectSameRecord, parseAnswer, readId, searchParam, sortParams, writeId } from '../../foundation/api/validate';
import { MONEY_CEILING } from '../../foundation/format/money';
import { COST_CEILING } from '../service-amounts/lineMath';

export const quoteLineSchema = z
  .object({
    catalogProductPublicId: strN,
    imageUrl: strN,
    lineKind: strN,
    lineTotalCents: cents.optional(),
    offStock: bool,
    offStockCostMissing: bool,
    offStockPackCount: numN,
    offStockPackPriceCents: centsN.optional(),
    offStockUnitCostCents: centsN.optional(),
    operationCost: bool,
    operationCostMissing: bool,
    operationUnitCostCents: centsN.optional(),
    packageQuantity: qty,
    partSource: strN,
    priceIncludesVat: bool,
    fixedStockVat: bool.optional(),
    publicId: strN,
    quantity: num,
    quantityLabel: str,
    sortOrder: num,
    stockCardPublicId: strN,
    stockQuantity: qty,
    title: str,
    unit: strN,
    unitAmountCents: cents.optional(),
    vatRateBps: numN.optional(),
  })
  .strict();

export const quoteSchema = z
  .object({
    approvedAt: strN,
    callerCanEdit: bool,
    costsVisible: bool,
    countdownLabel: strN,
    createdAt: str,
    customerNameSnapshot: strN,
    customerPhoneSnapshot: strN,
    customerPublicId: strN,
    items: z.array(quoteLineSchema),
    itemsSubtotalCents: cents.optional(),
    laborDiscountCents: cents.optional(),
    laborFeeCents: cents.optional(),
    legacyQuoteNumber: strN,
    note: strN,
    publicId: str,
    purgeAt: strN,
    quoteNumber: str,
    rejectedAt: strN,
    renewedFromNumber: strN,
    renewedFromTotalCents: centsN.optional(),
    serviceNumber: strN,
    servicePublicId: strN,
    serviceStartedAt: strN,
    shopDistrictSnapshot: strN,
    shopNameSnapshot: str,
    shopProvinceSnapshot: strN,
    status: z.enum(['WAITING', 'APPROVED', 'REJECTED', 'SERVICE_STARTED']),
    statusLabel: str,
    totalCents: cents.optional(),
    vatAmountCents: cents.optional(),
    updatedAt: str,
    vatEnabled: bool.optional(),
    vatRateBps: numN.optional(),
    vehicleBrandLogoUrl: strN,
    vehicleBrandSnapshot: strN,
    vehicleModelSnapshot: strN,
    vehiclePlateSnapshot: strN,
    vehiclePublicId: strN,
    vehicleYearSnapshot: numN,
  })
  .strict();
export type Quote = z.infer<typeof quoteSchema>;

export const quoteListSchema = z.array(quoteSchema);

export interface QuoteListParams {
  search?: string;
  tab?: string;
  customerPublicId?: string;
  vehiclePublicId?: string;
  sortBy?: string;
  sortOrder?: string;
}

const SORTS = ['number', 'status', 'date', 'total'] as const;

export async function listQuotes(get: ApiGet, p: QuoteListParams = {}): Promise<Quote[]> {
  const answer = await get('/api/quotes', {
    search: searchParam(p.search),
    tab: p.tab,
    customerPublicId: p.customerPublicId === undefined ? undefined : readId(p.customerPublicId),
    vehiclePublicId: p.vehiclePublicId === undefined ? undefined : readId(p.vehiclePublicId),
    ...sortParams(SORTS, p.sortBy, p.sortOrder),
  });
  return parseAnswer(quoteListSchema, answer);
}

export async function getQuote(get: ApiGet, id: string): Promise<Quote> {
  const answer = parseAnswer(quoteSchema, await get(`/api/quotes/${readId(id)}`, { withLineVat: 'true' }));
  return expectSameRecord(answer, answer.publicId, id);
}

// ---- business rules ----------------------------------------------------------------------

export const businessRulesSchema = z
  .object({
    costEntryRequired: bool,
    defaultProfitPercent: num.optional(),
    requiredFields: z.object({ bodyType: bool, fuel: bool, transmission: bool, variant: bool, year: bool }).strict(),
  })
  .strict();
export type BusinessRules = z.infer<typeof businessRulesSchema>;

export async function getBusinessRules(get: ApiGet): Promise<BusinessRules> {
  return parseAnswer(businessRulesSchema, await get('/api/shop/business-rules'));
}

// ---- writes ------------------------------------------------------------------------------

/** Write answers are the quote itself, with a few additions only writes carry. */
export const quoteWriteAnswerSchema = quoteSchema
  .extend({
    callerCanEdit: bool.optional(),
    costsVisible: bool.optional(),
    eligibleActiveServices: z.array(anyJson).optional(),
  })
  .strict();
export type QuoteWriteAnswer = z.infer<typeof quoteWriteAnswerSchema>;

const centsUpTo = (max: number) => z.number().int().min(0).max(max);
const boundId = z.string().regex(/^[A-Za-z0-9_-]{1,32}$/);

const quoteItemSchema = z
  .object({
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/).nullable().optional(),
    title: z.string().refine((s) => s === s.trim() && s.length >= 1 && s.length <= 200),
    quantity: z.number().int().min(1).max(100),
    unitAmountCents: centsUpTo(MONEY_CEILING),
    lineKind: z.enum(['OPERATION', 'PART']),
    operationCost: z.boolean().optional(),
    operationUnitCostCents: centsUpTo(COST_CEILING).optional(),
    partSource: z.enum(['MANUAL', 'SHOP_CARD', 'CATALOG']).optional(),
    stockCardPublicId: boundId.optional(),
    catalogProductPublicId: boundId.optional(),
    unit: z.enum(['PIECE', 'SET', 'LITER', 'KILOGRAM']).optional(),
    stockQuantity: z
      .string()
      .regex(/^\d{1,6}(\.\d{1,3})?$/)
      .refine((s) => Number(s) > 0 && Number(s) <= 100_000)
      .optional(),
    offStock: z.boolean().optional(),
    priceIncludesVat: z.boolean().optional(),
    vatRateBps: z.number().int().min(0).max(10000).optional(),
    offStockUnitCostCents: centsUpTo(COST_CEILING).optional(),
    offStockCostCleared: z.literal(true).optional(),
  })
  .strict()
  .superRefine((it, ctx) => {
    const bad = (message: string) => ctx.addIssue({ code: z.ZodIssueCode.custom, message });
    if ((it.priceIncludesVat === undefined) !== (it.vatRateBps === undefined)) bad('vat pair');
    if (it.lineKind === 'OPERATION') {
      if (it.partSource || it.stockCardPublicId || it.catalogProductPublicId || it.unit || it.stockQuantity || it.offStock !== undefined) bad('operation');
      if (it.offStockUnitCostCents !== undefined || it.offStockCostCleared) bad('operation cost field');
      if (it.operationUnitCostCents !== undefined && it.operationCost !== true) bad('cost without mark');
      return;
    }
    if (it.operationCost !== undefined || it.operationUnitCostCents !== undefined) bad('part cost field');
    const source = it.partSource;
    if (source === undefined) return bad('source');
    if (source === 'SHOP_CARD' && (!it.stockCardPublicId || it.catalogProductPublicId)) bad('card binding');
    if (source === 'CATALOG' && (!it.catalogProductPublicId || it.stockCardPublicId)) bad('catalogue binding');
    if (source === 'MANUAL' && (it.stockCardPublicId || it.catalogProductPublicId || (it.unit !== undefined && it.unit !== 'PIECE'))) bad('manual binding');
    if (source !== 'MANUAL' && !it.unit) bad('bound unit');
    const measured = it.unit === 'LITER' || it.unit === 'KILOGRAM';
    if (measured && (!it.stockQuantity || it.quantity !== 1)) bad('measured quantity');
    if (!measured && it.stockQuantity !== undefined) bad('counted quantity');
    if ((it.offStockUnitCostCents !== undefined || it.offStockCostCleared) && it.offStock !== true) bad('cost off stock only');
  });
export type QuoteItemBody = z.infer<typeof quoteItemSchema>;

const labourRefine = (b: { laborFeeCents: number; laborDiscountCents: number }) => b.laborDiscountCents <= b.laborFeeCents;

export const createQuoteBodySchema = z
  .object({
    idempotencyKey: z.string().refine((v) => isRequestId(v, 'quoteCreate')),
    customerPublicId: publicIdText.optional(),
    vehiclePublicId: publicIdText.optional(),
    items: z.array(quoteItemSchema.refine((it) => it.publicId === undefined)).min(1).max(100),
    laborFeeCents: centsUpTo(MONEY_CEILING),
    laborDiscountCents: centsUpTo(MONEY_CEILING),
    vatEnabled: z.boolean(),
    note: z.string().min(1).max(500).optional(),
  })
  .strict()
  .refine(labourRefine);
export type CreateQuoteBody = z.infer<typeof createQuoteBodySchema>;

export const pricingBodySchema = z
  .object({
    items: z.array(quoteItemSchema.refine((it) => it.publicId !== undefined)).max(100),
    laborFeeCents: centsUpTo(MONEY_CEILING),
    laborDiscountCents: centsUpTo(MONEY_CEILING),
    vatEnabled: z.boolean(),
    expectedUpdatedAt: z.string().datetime({ offset: true }),
  })
  .strict()
  .refine(labourRefine)
  .refine((b) => b.items.length > 0 || b.laborFeeCents > 0);
export type PricingBody = z.infer<typeof pricingBodySchema>;

const noteBodySchema = z.object({ note: z.string().min(1).max(500).nullable() }).strict();

const quotePath = (id: string) => `/api/quotes/${writeId(id)}`;

async function writeQuote(write: ApiWrite, method: 'POST' | 'PATCH', path: string, body: Record<string, unknown>, id?: string): Promise<QuoteWriteAnswer> {
  const answer = parseAnswer(quoteWriteAnswerSchema, await write(method, path, body));
  return id === undefined ? answer : expectSameRecord(answer, answer.publicId, id);
}

export function createQuote(write: ApiWrite, body: CreateQuoteBody): Promise<QuoteWriteAnswer> {
  return writeQuote(write, 'POST', '/api/quotes', checkBody(createQuoteBodySchema, body));
}

export function updateQuotePricing(write: ApiWrite, id: string, body: PricingBody): Promise<QuoteWriteAnswer> {
  return writeQuote(write, 'POST', `${quotePath(id)}/pricing`, checkBody(pricingBodySchema, body), id);
}

export function setQuoteNote(write: ApiWrite, id: string, note: string | null): Promise<QuoteWriteAnswer> {
  return writeQuote(write, 'PATCH', `${quotePath(id)}/note`, checkBody(noteBodySchema, { note }), id);
}

export async function approveQuote(write: ApiWrite, id: string): Promise<QuoteWriteAnswer> {
  const answer = await writeQuote(write, 'POST', `${quotePath(id)}/approve`, {}, id);
  if (answer.status !== 'APPROVED' && answer.status !== 'SERVICE_STARTED') fail(BAD_RESPONSE);
  return answer;
}

export async function rejectQuote(write: ApiWrite, id: string): Promise<QuoteWriteAnswer> {
  const answer = await writeQuote(write, 'POST', `${quotePath(id)}/reject`, {}, id);
  if (answer.status !== 'REJECTED') fail(BAD_RESPONSE);
  return answer;
}

const deleteAnswerSchema = z.object({ deleted: z.literal(true), publicId: str }).strict();

export async function deleteQuote(write: ApiWrite, id: string): Promise<void> {
  const answer = parseAnswer(deleteAnswerSchema, await write('DELETE', quotePath(id), {}));
  expectSameRecord(answer, answer.publicId, id);
}
