import { z } from 'zod';
import { bool, cents, centsN, int, str, strN } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { checkBody, cursorParam, enumParam, expectSameRecord, limitParam, parseAnswer, readId, searchParam, writeId } from '../../foundation/api/validate';
import { outstandingPageSchema, type OutstandingPage } from '../../records/customers/api';

export const PERIODS = ['THIS_MONTH', 'LAST_MONTH', 'LAST_3_MONTHS', 'LAST_6_MONTHS', 'THIS_YEAR', 'LAST_30_DAYS', 'LAST_90_DAYS', 'ALL_TIME'] as const;
export type Period = (typeof PERIODS)[number];
export const LEDGER_PERIODS = ['THIS_MONTH', 'LAST_MONTH', 'LAST_3_MONTHS', 'LAST_6_MONTHS', 'THIS_YEAR'] as const;
export type LedgerPeriod = (typeof LEDGER_PERIODS)[number];

// ---- receivables ------------------------------------------------------------------------------

export async function listReceivables(get: ApiGet, offset: number): Promise<OutstandingPage> {
  return parseAnswer(outstandingPageSchema, await get('/api/outstanding-payments', { limit: '100', offset: String(offset), includeKinds: 'PART_JOB' }));
}

// ---- activity ---------------------------------------------------------------------------------

export const activityItemSchema = z
  .object({
    amountCents: cents,
    axis: z.enum(['CASH_EVENT', 'COMPLETION']),
    customerFullName: strN,
    id: str,
    kind: z.enum(['PAYMENT', 'CORRECTION', 'SERVICE_COMPLETED']),
    occurredAt: str,
    paymentMethod: z.enum(['CASH', 'CARD', 'TRANSFER', 'OTHER']).nullable(),
    plateNumber: str,
    reversesEventPublicId: strN,
    servicePublicId: str,
    title: str,
    vehiclePublicId: str,
  })
  .strict();
export type ActivityItem = z.infer<typeof activityItemSchema>;
const activityPageSchema = z
  .object({
    items: z.array(activityItemSchema),
    nextCursor: strN,
    period: z.object({ bucketKind: z.enum(['DAY_RANGE', 'MONTH', 'ALL']), from: str, key: str, to: str }).strict(),
  })
  .strict();
export type ActivityPage = z.infer<typeof activityPageSchema>;

export async function listFinanceActivity(get: ApiGet, p: { period: Period; kind?: ActivityItem['kind']; q?: string; cursor?: string }): Promise<ActivityPage> {
  return parseAnswer(
    activityPageSchema,
    await get('/api/financial-management/activity', {
      period: enumParam(PERIODS, p.period),
      limit: '50',
      kind: enumParam(['PAYMENT', 'CORRECTION', 'SERVICE_COMPLETED'], p.kind),
      q: searchParam(p.q, 100),
      cursor: cursorParam(p.cursor),
    }),
  );
}

// ---- vehicle ledger ---------------------------------------------------------------------------

const ledgerSchema = z
  .object({
    period: z.object({ from: str, key: str, to: str }).strict(),
    totals: z.object({ costCents: centsN, missingCostCount: int, profitCents: centsN, revenueCents: cents, serviceCount: int, vehicleCount: int }).strict(),
    truncated: bool,
    vehicles: z.array(
      z
        .object({
          brand: strN,
          costCents: centsN,
          customerFullName: strN,
          lastCompletedAt: str,
          missingCostCount: int,
          model: strN,
          plateNumber: str,
          profitCents: centsN,
          revenueCents: cents,
          serviceCount: int,
          vehiclePublicId: str,
        })
        .strict(),
    ),
  })
  .strict();
export type VehicleLedger = z.infer<typeof ledgerSchema>;

export async function getVehicleLedger(get: ApiGet, period: LedgerPeriod): Promise<VehicleLedger> {
  return parseAnswer(ledgerSchema, await get('/api/financial-analytics/vehicles', { period: enumParam(LEDGER_PERIODS, period) }));
}

// ---- monthly series ---------------------------------------------------------------------------

export { getMonthlySeries, type MonthlySeries } from '../../records/reports/api';

// ---- expenses ---------------------------------------------------------------------------------

export const EXPENSE_METHODS = ['CASH', 'CARD', 'TRANSFER', 'OTHER'] as const;
export const BASIC_CATEGORIES = ['FUEL', 'MARKET', 'RESTAURANT_CAFE', 'STATIONERY', 'TAXI'] as const;
export const EQUIPMENT_SUBCATEGORIES = ['HAND_TOOLS', 'MACHINERY', 'OFFICE_TECHNOLOGY', 'RENOVATION'] as const;
export const VAT_RATES = [100, 1000, 2000] as const;

const createdBy = z.object({ displayName: str, memberPublicId: str }).strict().nullable();

export const expenseItemSchema = z
  .object({
    amountCents: cents,
    categoryKey: str,
    categoryLabel: str,
    createdBy: createdBy.optional(),
    currency: z.literal('TRY'),
    family: z.enum(['BASIC', 'EQUIPMENT']),
    familyLabel: str,
    occurredAt: str,
    paymentMethod: str,
    publicId: str,
    title: str,
    vatAmountCents: cents,
    vatRateBps: z.number().int().nullable().optional(),
  })
  .strict();
export type ExpenseItem = z.infer<typeof expenseItemSchema>;
const expensePageSchema = z
  .object({
    filteredCount: int,
    filteredTotalCents: cents,
    filteredVatTotalCents: cents.optional(),
    filteredWithVatCount: int.optional(),
    items: z.array(expenseItemSchema),
    nextCursor: strN,
  })
  .strict();
export type ExpensePage = z.infer<typeof expensePageSchema>;

const common = {
  amountCents: cents,
  attachmentId: strN,
  createdAt: str,
  description: strN,
  occurredAt: str,
  paymentMethod: str,
  publicId: str,
  updatedAt: str,
  vatAmountCents: cents,
  vatRateBps: z.number().int().nullable().optional(),
  version: z.number().int().min(1),
};
export const basicExpenseSchema = z.object({ ...common, category: str, createdBy: createdBy.optional(), family: z.literal('BASIC'), hasAttachment: bool }).strict();
export const equipmentExpenseSchema = z
  .object({
    ...common,
    brandModel: strN,
    currency: z.literal('TRY'),
    entryMode: z.enum(['DIRECT_TOTAL', 'QUANTITY_UNIT_PRICE']),
    family: z.literal('EQUIPMENT'),
    name: str,
    occurredOn: z.string().regex(/^\d{4}-\d{2}-\d{2}$/),
    quantity: z.number().int().nullable(),
    serialNumber: strN,
    subcategory: str,
    unitPriceCents: z.number().int().nullable(),
    vendor: strN,
    warrantyEndsOn: strN,
    workArea: strN,
  })
  .strict();
export type BasicExpense = z.infer<typeof basicExpenseSchema>;
export type EquipmentExpense = z.infer<typeof equipmentExpenseSchema>;
const revision = z.object({ createdAt: str, newAmountCents: cents, newCategory: str, newOccurredAt: str, previousAmountCents: cents, previousCategory: str, previousOccurredAt: str, publicId: str }).strict();
const detailSchema = z.discriminatedUnion('family', [basicExpenseSchema.extend({ revisions: z.array(revision) }), equipmentExpenseSchema.extend({ revisions: z.array(revision) })]);
export type ExpenseDetail = z.infer<typeof detailSchema>;

export async function listShopExpenses(get: ApiGet, p: { period: Period; family?: 'ALL' | 'BASIC' | 'EQUIPMENT'; limit?: number; q?: string; cursor?: string; withVat?: boolean }): Promise<ExpensePage> {
  return parseAnswer(
    expensePageSchema,
    await get('/api/shop-expenses', {
      period: enumParam(PERIODS, p.period),
      family: enumParam(['ALL', 'BASIC', 'EQUIPMENT'], p.family ?? 'ALL'),
      limit: limitParam(p.limit ?? 50, 50),
      q: searchParam(p.q, 80),
      cursor: cursorParam(p.cursor),
      withVat: p.withVat ? 'true' : undefined,
    }),
  );
}

export async function getShopExpense(get: ApiGet, id: string): Promise<ExpenseDetail> {
  const answer = parseAnswer(detailSchema, await get(`/api/shop-expenses/${readId(id)}`, { withVat: 'true' }));
  if (answer.publicId !== id) fail(BAD_RESPONSE);
  return answer;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const text = (max: number) => z.string().refine((t) => t.trim() === t && t.length >= 1 && t.length <= max);
const money = z.number().int().min(1).max(100_000_000);
const vat = z.union([z.literal(0), z.literal(100), z.literal(1000), z.literal(2000), z.null()]).optional();
const day = z.string().regex(/^\d{4}-\d{2}-\d{2}$/);

const basicBody = {
  amountCents: money,
  category: z.enum(BASIC_CATEGORIES),
  paymentMethod: z.enum(EXPENSE_METHODS),
  description: text(200).optional(),
  vatRateBps: vat,
  attachmentId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/).optional(),
};
export const basicCreateSchema = z.object({ ...basicBody, clientRequestId: z.string().regex(UUID) }).strict();
export const basicUpdateSchema = z.object({ ...basicBody, expectedVersion: z.number().int().min(1) }).strict();

const equipmentBody = {
  subcategory: z.enum(EQUIPMENT_SUBCATEGORIES),
  name: text(120),
  occurredOn: day,
  paymentMethod: z.enum(EXPENSE_METHODS),
  entryMode: z.enum(['DIRECT_TOTAL', 'QUANTITY_UNIT_PRICE']),
  amountCents: money.optional(),
  quantity: z.number().int().min(1).max(100_000).optional(),
  unitPriceCents: money.optional(),
  vendor: text(120).optional(),
  description: text(400).optional(),
  workArea: text(120).optional(),
  brandModel: text(120).optional(),
  serialNumber: text(120).optional(),
  warrantyEndsOn: day.optional(),
  vatRateBps: vat,
  attachmentId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/).optional(),
};
type EquipmentShape = { entryMode: string; amountCents?: number; quantity?: number; unitPriceCents?: number; subcategory: string; workArea?: string; brandModel?: string; serialNumber?: string; warrantyEndsOn?: string };
const equipmentRule = (b: EquipmentShape) =>
  (b.entryMode === 'DIRECT_TOTAL'
    ? b.amountCents !== undefined && b.quantity === undefined && b.unitPriceCents === undefined
    : b.amountCents === undefined && b.quantity !== undefined && b.unitPriceCents !== undefined && b.quantity * b.unitPriceCents <= 100_000_000) &&
  (b.subcategory === 'RENOVATION' ? b.brandModel === undefined && b.serialNumber === undefined && b.warrantyEndsOn === undefined : b.workArea === undefined);
export const equipmentCreateSchema = z.object({ ...equipmentBody, clientRequestId: z.string().regex(UUID) }).strict().refine(equipmentRule);
export const equipmentUpdateSchema = z.object({ ...equipmentBody, expectedVersion: z.number().int().min(1) }).strict().refine(equipmentRule);

export type BasicCreateBody = z.infer<typeof basicCreateSchema>;
export type BasicUpdateBody = z.infer<typeof basicUpdateSchema>;
export type EquipmentCreateBody = z.infer<typeof equipmentCreateSchema>;
export type EquipmentUpdateBody = z.infer<typeof equipmentUpdateSchema>;

export async function createBasicExpense(write: ApiWrite, body: BasicCreateBody): Promise<BasicExpense> {
  return parseAnswer(basicExpenseSchema, await write('POST', '/api/basic-expenses', checkBody(basicCreateSchema, body)));
}
export async function updateBasicExpense(write: ApiWrite, id: string, body: BasicUpdateBody): Promise<BasicExpense> {
  const r = parseAnswer(basicExpenseSchema, await write('PATCH', `/api/basic-expenses/${writeId(id)}`, checkBody(basicUpdateSchema, body)));
  return expectSameRecord(r, r.publicId, id);
}
export async function createEquipmentExpense(write: ApiWrite, body: EquipmentCreateBody): Promise<EquipmentExpense> {
  return parseAnswer(equipmentExpenseSchema, await write('POST', '/api/equipment-expenses', checkBody(equipmentCreateSchema, body)));
}
export async function updateEquipmentExpense(write: ApiWrite, id: string, body: EquipmentUpdateBody): Promise<EquipmentExpense> {
  const r = parseAnswer(equipmentExpenseSchema, await write('PATCH', `/api/equipment-expenses/${writeId(id)}`, checkBody(equipmentUpdateSchema, body)));
  return expectSameRecord(r, r.publicId, id);
}
