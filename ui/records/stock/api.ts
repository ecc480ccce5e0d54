import { z } from 'zod';
import { bool, int, str, strN } from '../../foundation/api/fields';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { checkBody, enumParam, expectSameRecord, limitParam, offsetParam, parseAnswer, readId, searchParam, sortParams, writeId } from '../../foundation/api/validate';
import { isCalendarDay } from '../../foundation/format/dates';

// Exact texts as the service writes them: quantities with up to three decimals, per-unit costs
// with six decimals of kuruş, totals as integer texts (a ten-year shop's value passes 2^53).
export const qtyText = z.string().regex(/^-?\d{1,12}(\.\d{1,3})?$/);
const microText = z.string().regex(/^-?\d{1,15}\.\d{6}$/);
const centsText = z.string().regex(/^-?\d{1,19}$/);
const rateText = z.string().regex(/^\d{1,8}\.\d{4}$/);
const day = z.string().refine(isCalendarDay);
const cents = z.number().int().min(-9_007_199_254_740_991).max(9_007_199_254_740_991);
const unitSchema = z.enum(['PIECE', 'SET', 'LITER', 'KILOGRAM']);
const statusSchema = z.enum(['OUT_OF_STOCK', 'CRITICAL', 'LOW', 'SUFFICIENT']);

const rowCostSchema = z
  .object({
    basis: z.literal('TL'),
    averageUnitCostCents: microText.nullable(),
    lastPurchaseUnitCostCents: microText.nullable(),
    grossProfitBps: int.nullable(),
    grossProfitCents: centsText.nullable(),
    stockValueCents: centsText.nullable(),
  })
  .strict();

export const cardRowSchema = z
  .object({
    publicId: str,
    name: str,
    brand: str,
    stockCode: str,
    shortCode: strN,
    unit: unitSchema,
    packageQuantity: qtyText,
    onHandQuantity: qtyText,
    status: statusSchema,
    isActive: bool,
    defaultSaleUnitCents: int.nullable(),
    defaultVatRateBps: int.min(0).max(10_000).nullable(),
    defaultPriceIncludesVat: bool,
    imageUrl: strN,
    cost: rowCostSchema.optional(),
  })
  .strict();
export type CardRow = z.infer<typeof cardRowSchema>;

export const cardPageSchema = z.object({ items: z.array(cardRowSchema), limit: int, offset: int, total: int }).strict();
export type CardPage = z.infer<typeof cardPageSchema>;

export const summarySchema = z
  .object({
    cardCount: int,
    statusCounts: z.object({ CRITICAL: int, LOW: int, OUT_OF_STOCK: int, SUFFICIENT: int }).strict(),
    stockValue: z.object({ known: bool, totalCents: centsText, unknownCardCount: int }).strict().optional(),
  })
  .strict();
export type StockSummary = z.infer<typeof summarySchema>;

const ref = z.object({ publicId: str, name: str }).strict();

export const cardDetailSchema = z
  .object({
    publicId: str,
    name: str,
    brand: str,
    brandPublicId: strN,
    stockCode: str,
    shortCode: strN,
    sku: strN,
    supplierCode: strN,
    barcode: strN,
    oemCodes: z.array(str),
    legacyStockCodes: z.array(str),
    equivalentCodes: z.array(str),
    category: strN,
    description: strN,
    imageUrl: strN,
    shelfLocation: strN,
    unit: unitSchema,
    packageQuantity: qtyText,
    minStockQuantity: qtyText.nullable(),
    criticalStockQuantity: qtyText.nullable(),
    lastCountedOn: day.nullable(),
    defaultSaleUnitCents: int.nullable(),
    defaultVatRateBps: int.min(0).max(10_000).nullable(),
    defaultPriceIncludesVat: bool,
    fxIndexedCost: bool,
    catalogStatus: z.enum(['PENDING', 'LINKED', 'KEPT_PRIVATE']),
    identityLocked: bool,
    isActive: bool,
    status: statusSchema,
    quantities: z
      .object({ onHand: qtyText, reserved: qtyText, available: qtyText, reservedServiceCount: int, inTransit: z.null() })
      .strict(),
    purchasing: z
      .object({
        defaultSupplier: ref.nullable(),
        alternativeSuppliers: z.array(ref),
        leadTimeDays: int.nullable(),
        minOrderQuantity: qtyText.nullable(),
        suggestedOrderQuantity: qtyText.nullable(),
      })
      .strict(),
    supersededBy: z.object({ publicId: str, name: str, stockCode: str }).strict().nullable(),
    cost: z
      .object({
        basis: z.enum(['TL', 'FX_INDEXED']),
        averageUnitCostCents: microText.nullable(),
        lastPurchaseUnitCostCents: microText.nullable(),
        grossProfitBps: int.nullable(),
        grossProfitCents: centsText.nullable(),
        stockValueCents: centsText.nullable(),
        targetPurchaseCents: int.nullable(),
        fxRateDate: day.nullable(),
        fxRateUnavailable: bool,
      })
      .strict()
      .optional(),
    updatedAt: str,
    updatedBy: z.object({ name: str }).strict().nullable(),
  })
  .strict();
export type CardDetail = z.infer<typeof cardDetailSchema>;

const documentRef = z.object({ kind: strN, publicId: strN, reference: strN }).strict();
const movementBase = {
  publicId: str,
  occurredOn: day,
  category: z.enum(['IN', 'OUT', 'COUNT']),
  type: str,
  quantity: qtyText,
  document: documentRef,
};
export const cardMovementSchema = z.object({ ...movementBase, balanceAfter: qtyText }).strict();
export const recentMovementSchema = z
  .object({ ...movementBase, card: z.object({ publicId: str, name: str, stockCode: str }).strict() })
  .strict();
export type CardMovement = z.infer<typeof cardMovementSchema>;
export type RecentMovement = z.infer<typeof recentMovementSchema>;

export const movementPageSchema = z
  .object({
    items: z.array(cardMovementSchema),
    counts: z.object({ ALL: int, IN: int, OUT: int, COUNT: int }).strict(),
    limit: int,
    offset: int,
    total: int,
  })
  .strict();
export type MovementPage = z.infer<typeof movementPageSchema>;
export const recentSchema = z.object({ items: z.array(recentMovementSchema) }).strict();

const SERVICE_KEYS = ['serviceRecordPublicId', 'serviceNumber', 'plateNumber', 'vehicleLabel', 'vin'] as const;
export const usageSchema = z
  .object({
    date: day,
    quantity: qtyText,
    serviceRecordPublicId: str.optional(),
    serviceNumber: str.optional(),
    plateNumber: strN.optional(),
    vehicleLabel: strN.optional(),
    vin: strN.optional(),
  })
  .strict()
  .refine((u) => {
    const present = SERVICE_KEYS.filter((k) => k in u).length;
    return present === 0 || present === SERVICE_KEYS.length;
  });
export type Usage = z.infer<typeof usageSchema>;
export const usagePageSchema = z
  .object({
    items: z.array(usageSchema),
    summary: z.object({ totalQuantity: qtyText, monthlyAverageQuantity: qtyText, last90DaysServiceCount: int }).strict(),
    limit: int,
    offset: int,
    total: int,
  })
  .strict();
export type UsagePage = z.infer<typeof usagePageSchema>;

export const purchaseSchema = z
  .object({
    receiptPublicId: str,
    occurredOn: day,
    quantity: qtyText,
    supplierName: strN,
    documentNo: strN,
    reference: strN,
    unitCostCents: microText.nullable().optional(),
  })
  .strict();
export const purchasePageSchema = z.object({ items: z.array(purchaseSchema), limit: int, offset: int, total: int }).strict();
export type PurchasePage = z.infer<typeof purchasePageSchema>;

export const brandsSchema = z
  .object({
    groups: z.array(z.object({ key: str, name: str }).strict()),
    items: z.array(z.object({ publicId: str, name: str, verified: bool, groups: z.array(str) }).strict()),
  })
  .strict();
export const supplierSchema = z.object({ publicId: str, name: str, phone: strN, note: strN }).strict();
export const suppliersSchema = z.object({ items: z.array(supplierSchema) }).strict();
export type Supplier = z.infer<typeof supplierSchema>;

const bulletinRate = z.object({ bulletinDate: day, rate: rateText }).strict().nullable();
export const ratesSchema = z.object({ date: day, usd: bulletinRate, eur: bulletinRate }).strict();
export type Rates = z.infer<typeof ratesSchema>;

// ----- reads -----

export const CARD_SORTS = ['name', 'brand', 'status', 'stockCode'] as const;
export const CARD_STATUSES = ['CRITICAL', 'LOW', 'OUT_OF_STOCK', 'SUFFICIENT'] as const;

export interface CardListParams {
  q?: string;
  status?: string;
  isActive?: boolean;
  sortBy?: string;
  sortOrder?: string;
  limit?: number;
  offset?: number;
}

export async function listCards(get: ApiGet, p: CardListParams): Promise<CardPage> {
  const answer = await get('/api/stock/cards', {
    q: searchParam(p.q),
    status: enumParam(CARD_STATUSES, p.status),
    isActive: p.isActive === undefined ? undefined : String(p.isActive),
    ...sortParams(CARD_SORTS, p.sortBy, p.sortOrder),
    limit: limitParam(p.limit ?? 50),
    offset: offsetParam(p.offset ?? 0),
    includeCost: 'true',
  });
  return parseAnswer(cardPageSchema, answer);
}

export async function getSummary(get: ApiGet): Promise<StockSummary> {
  return parseAnswer(summarySchema, await get('/api/stock/summary'));
}

export async function getCard(get: ApiGet, id: string): Promise<CardDetail> {
  const card = parseAnswer(cardDetailSchema, await get(`/api/stock/cards/${readId(id)}`));
  return expectSameRecord(card, card.publicId, id);
}

export async function listMovements(get: ApiGet, id: string, p: { category?: string; limit?: number; offset?: number }): Promise<MovementPage> {
  const answer = await get(`/api/stock/cards/${readId(id)}/movements`, {
    category: enumParam(['IN', 'OUT', 'COUNT'] as const, p.category),
    limit: limitParam(p.limit ?? 50),
    offset: offsetParam(p.offset ?? 0),
  });
  return parseAnswer(movementPageSchema, answer);
}

export async function listRecentMovements(get: ApiGet, limit = 50): Promise<RecentMovement[]> {
  return parseAnswer(recentSchema, await get('/api/stock/movements/recent', { limit: limitParam(limit, 50) })).items;
}

export async function listUsages(get: ApiGet, id: string, p: { limit?: number; offset?: number } = {}): Promise<UsagePage> {
  const answer = await get(`/api/stock/cards/${readId(id)}/usages`, { limit: limitParam(p.limit ?? 50), offset: offsetParam(p.offset ?? 0) });
  return parseAnswer(usagePageSchema, answer);
}

export async function listPurchases(get: ApiGet, id: string, p: { limit?: number; offset?: number } = {}): Promise<PurchasePage> {
  const answer = await get(`/api/stock/cards/${readId(id)}/purchases`, { limit: limitParam(p.limit ?? 50), offset: offsetParam(p.offset ?? 0) });
  return parseAnswer(purchasePageSchema, answer);
}

export async function listBrands(get: ApiGet, q?: string) {
  return parseAnswer(brandsSchema, await get('/api/stock/brands', { q: searchParam(q) }));
}

export async function listSuppliers(get: ApiGet, q?: string): Promise<Supplier[]> {
  return parseAnswer(suppliersSchema, await get('/api/stock/suppliers', { q: searchParam(q) })).items;
}

export async function getRates(get: ApiGet, date: string): Promise<Rates> {
  if (!isCalendarDay(date)) throw new Error('bad day');
  return parseAnswer(ratesSchema, await get('/api/stock/rates', { date }));
}

// ----- writes -----

const uuid = z.string().regex(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
const cardId = z.string().regex(/^[A-Za-z0-9_-]{1,40}$/);
const boxCount = z.string().regex(/^(0|[1-9]\d{0,6})(\.\d{1,3})?$/).refine((t) => Number(t) > 0);
const docQty = z.string().regex(/^(0|[1-9]\d{0,6})(\.\d{1,3})?$/);
const amount = z.number().int().min(0).max(2_147_483_647);
const trimmed = (min: number, max: number) => z.string().refine((t) => t === t.trim() && [...t].length >= min && [...t].length <= max);

export const receiptBodySchema = z
  .object({
    clientRequestId: uuid,
    occurredOn: day,
    currency: z.enum(['TRY', 'USD', 'EUR']),
    vatMode: z.enum(['EXCLUSIVE', 'INCLUSIVE']).optional(),
    documentNo: trimmed(1, 60).optional(),
    note: trimmed(1, 500).optional(),
    supplier: z.union([z.object({ publicId: cardId }).strict(), z.object({ name: trimmed(1, 200) }).strict()]).optional(),
    rate: z.string().regex(/^\d{1,8}\.\d{4}$/).refine((t) => Number(t) > 0).optional(),
    rateDate: day.optional(),
    lines: z
      .array(z.object({ stockCardPublicId: cardId, boxCount, boxPriceCents: amount, vatRateBps: z.number().int().min(0).max(10_000).optional() }).strict())
      .min(1)
      .max(40),
  })
  .strict()
  .refine((b) => (b.currency === 'TRY') === (b.rate === undefined && b.rateDate === undefined))
  .refine((b) => b.lines.every((l) => (l.vatRateBps !== undefined) === (b.vatMode !== undefined)));
export type ReceiptBody = z.infer<typeof receiptBodySchema>;

export const issueBodySchema = z
  .object({
    clientRequestId: uuid,
    reason: z.enum(['SALE', 'WASTAGE']),
    occurredOn: day,
    customerPublicId: cardId.optional(),
    wastageReason: z.enum(['DAMAGED', 'EXPIRED', 'LOST_OR_STOLEN', 'DEFECTIVE', 'OTHER']).optional(),
    note: trimmed(1, 500).optional(),
    lines: z
      .array(
        z
          .object({
            stockCardPublicId: cardId,
            quantity: docQty.refine((t) => Number(t) > 0),
            unitPriceCents: amount.optional(),
            vatRateBps: z.number().int().min(0).max(10_000).optional(),
            priceIncludesVat: bool.optional(),
          })
          .strict(),
      )
      .min(1)
      .max(40),
  })
  .strict()
  .refine((b) => new Set(b.lines.map((l) => l.stockCardPublicId)).size === b.lines.length);
export type IssueBody = z.infer<typeof issueBodySchema>;

export const adjustmentBodySchema = z
  .object({ clientRequestId: uuid, kind: z.enum(['IN', 'OUT', 'COUNT']), quantity: docQty, occurredOn: day, note: trimmed(1, 500) })
  .strict()
  .refine((b) => b.kind === 'COUNT' || Number(b.quantity) > 0);
export type AdjustmentBody = z.infer<typeof adjustmentBodySchema>;

export const stockLinesBodySchema = z
  .object({
    expectedUpdatedAt: str,
    lines: z
      .array(
        z
          .object({
            stockCardPublicId: cardId,
            quantity: z.string().regex(/^\d{1,6}(\.\d{1,3})?$/).refine((t) => Number(t) > 0 && Number(t) <= 100_000),
            offStock: z.literal(true).optional(),
          })
          .strict(),
      )
      .min(1)
      .max(40),
  })
  .strict();
export type StockLinesBody = z.infer<typeof stockLinesBodySchema>;

const nonNeg = z.number().int().min(0);
export const receiptRecordSchema = z
  .object({
    publicId: str,
    reference: str,
    clientRequestId: str,
    occurredOn: day,
    currency: z.enum(['TRY', 'USD', 'EUR']),
    vatMode: z.enum(['EXCLUSIVE', 'INCLUSIVE']).nullable(),
    supplier: ref.nullable(),
    documentNo: strN,
    note: strN,
    subtotalCents: cents,
    vatCents: cents.nullable(),
    totalCents: cents,
    currencyTotalCents: cents.nullable(),
    currencyVatCents: cents.nullable(),
    fxRate: rateText.nullable(),
    fxRateDate: day.nullable(),
    fxRateSource: z.enum(['TCMB', 'MANUAL']).nullable(),
    lines: z.array(
      z
        .object({
          publicId: str,
          stockCardPublicId: str,
          stockCode: str,
          name: str,
          brand: str,
          boxCount: qtyText,
          boxPriceCents: nonNeg,
          movementQuantity: qtyText,
          purchaseCents: cents,
          vatRateBps: int.nullable(),
          vatCents: cents.nullable(),
          currencyNetCents: cents.nullable(),
          currencyVatCents: cents.nullable(),
          unitCostCents: z.string().regex(/^\d{1,15}(\.\d{1,6})?$/),
          usdRate: rateText.nullable(),
          usdCost: cents.nullable(),
          unitCostUsd: strN,
          rateDate: day.nullable(),
        })
        .strict(),
    ),
  })
  .strict()
  .refine((r) => {
    const fx = r.currency !== 'TRY';
    const fxFields = [r.fxRate, r.fxRateDate, r.fxRateSource, r.currencyTotalCents].every((v) => (v !== null) === fx);
    const vat = r.vatMode !== null;
    const vatFields = (r.vatCents !== null) === vat && (r.currencyVatCents !== null) === (vat && fx);
    const lines = r.lines.every((l) => (l.currencyNetCents !== null) === fx && (l.vatCents !== null) === vat);
    return fxFields && vatFields && lines && r.subtotalCents + (r.vatCents ?? 0) === r.totalCents;
  });
export type ReceiptRecord = z.infer<typeof receiptRecordSchema>;

const PRICE_KEYS = ['unitPriceCents', 'vatRateBps', 'priceIncludesVat', 'netCents', 'vatCents', 'totalCents'] as const;
export const issueRecordSchema = z
  .object({
    publicId: str,
    reference: str,
    clientRequestId: str,
    reason: z.enum(['SALE', 'WASTAGE']),
    occurredOn: day,
    customer: ref.nullable(),
    wastageReason: strN,
    note: strN,
    subtotalCents: cents.nullable(),
    vatCents: cents.nullable(),
    totalCents: cents.nullable(),
    cost: z.object({ known: bool, totalCents: cents.nullable() }).strict().optional(),
    lines: z
      .array(
        z
          .object({
            publicId: str,
            stockCardPublicId: str,
            stockCode: str,
            name: str,
            brand: str,
            unit: unitSchema,
            quantity: qtyText.refine((q) => Number(q) > 0),
            unitPriceCents: nonNeg.optional(),
            vatRateBps: int.optional(),
            priceIncludesVat: bool.optional(),
            netCents: cents.optional(),
            vatCents: cents.optional(),
            totalCents: cents.optional(),
            costCents: cents.nullable().optional(),
            unitCostCents: microText.nullable().optional(),
          })
          .strict()
          .refine((l) => {
            const n = PRICE_KEYS.filter((k) => l[k] !== undefined).length;
            return n === 0 || n === PRICE_KEYS.length;
          }),
      )
      .min(1),
  })
  .strict()
  .refine((r) => {
    const priced = r.lines.every((l) => l.unitPriceCents !== undefined);
    if (r.reason === 'SALE') return r.customer !== null && r.wastageReason === null && priced && r.totalCents !== null && r.subtotalCents !== null;
    return r.customer === null && r.wastageReason !== null && r.note !== null && r.lines.every((l) => l.unitPriceCents === undefined) && r.totalCents === null;
  });
export type IssueRecord = z.infer<typeof issueRecordSchema>;

export const correctionRecordSchema = z
  .object({
    publicId: str,
    stockCardPublicId: str,
    clientRequestId: str,
    kind: z.enum(['IN', 'OUT', 'COUNT']),
    quantity: qtyText,
    change: qtyText,
    note: str,
    occurredOn: day,
    movement: z.object({ publicId: str, type: z.enum(['ADJUSTMENT_IN', 'ADJUSTMENT_OUT']) }).strict().nullable(),
  })
  .strict()
  .refine((r) => (r.movement !== null) === (Number(r.change) !== 0));
export type CorrectionRecord = z.infer<typeof correctionRecordSchema>;

export const stockLinesAnswerSchema = z
  .object({
    lines: z
      .array(z.object({ publicId: str, stockCardPublicId: str, title: str, unit: strN, quantity: qtyText, unitAmountCents: cents, lineTotalCents: cents }).strict())
      .min(1),
    serviceRecord: z.object({ publicId: str, serviceNumber: str, totalPriceCents: cents, updatedAt: str }).strict(),
  })
  .strict();
export type StockLinesAnswer = z.infer<typeof stockLinesAnswerSchema>;

export const cardCreatedSchema = z
  .object({
    publicId: str,
    name: str,
    brand: str,
    stockCode: str,
    unit: unitSchema,
    packageQuantity: qtyText,
    catalogStatus: z.enum(['PENDING', 'LINKED', 'KEPT_PRIVATE']),
    category: strN,
    description: strN,
    imageUrl: strN,
    sku: strN,
  })
  .strict();
export type CardCreated = z.infer<typeof cardCreatedSchema>;
export const brandCreatedSchema = z
  .object({ brand: z.object({ publicId: str, name: str, verified: bool, groups: z.array(str) }).strict(), created: bool })
  .strict();

export async function postReceipt(write: ApiWrite, body: ReceiptBody): Promise<ReceiptRecord> {
  const sent = checkBody(receiptBodySchema, body);
  const r = parseAnswer(receiptRecordSchema, await write('POST', '/api/stock/receipts', sent));
  return expectSameRecord(r, r.clientRequestId, body.clientRequestId);
}

export async function postIssue(write: ApiWrite, body: IssueBody): Promise<IssueRecord> {
  const sent = checkBody(issueBodySchema, body);
  const r = parseAnswer(issueRecordSchema, await write('POST', '/api/stock/issues', sent));
  return expectSameRecord(r, r.clientRequestId, body.clientRequestId);
}

export async function postAdjustment(write: ApiWrite, cardPublicId: string, body: AdjustmentBody): Promise<CorrectionRecord> {
  const sent = checkBody(adjustmentBodySchema, body);
  const r = parseAnswer(correctionRecordSchema, await write('POST', `/api/stock/cards/${writeId(cardPublicId)}/adjustments`, sent));
  expectSameRecord(r, r.stockCardPublicId, cardPublicId);
  return expectSameRecord(r, r.clientRequestId, body.clientRequestId);
}

export async function postServiceStockLines(write: ApiWrite, servicePublicId: string, body: StockLinesBody): Promise<StockLinesAnswer> {
  const sent = checkBody(stockLinesBodySchema, body);
  const r = parseAnswer(stockLinesAnswerSchema, await write('POST', `/api/service-records/${writeId(servicePublicId)}/stock-lines`, sent));
  return expectSameRecord(r, r.serviceRecord.publicId, servicePublicId);
}

export async function createCard(write: ApiWrite, body: Record<string, unknown>): Promise<CardCreated> {
  return parseAnswer(cardCreatedSchema, await write('POST', '/api/stock/cards', body));
}

export async function editCard(write: ApiWrite, id: string, body: Record<string, unknown>): Promise<CardDetail> {
  const card = parseAnswer(cardDetailSchema, await write('PATCH', `/api/stock/cards/${writeId(id)}`, body));
  return expectSameRecord(card, card.publicId, id);
}

export async function createBrand(write: ApiWrite, name: string) {
  return parseAnswer(brandCreatedSchema, await write('POST', '/api/stock/brands', { name }));
}

export async function createSupplier(write: ApiWrite, name: string): Promise<Supplier> {
  return parseAnswer(supplierSchema, await write('POST', '/api/stock/suppliers', { name }));
}
