import { z } from 'zod';
import { bool, num, numN, qty, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer, readId, searchParam, sortParams } from '../../foundation/api/validate';

export const quoteLineSchema = z
  .object({
    catalogProductPublicId: strN,
    imageUrl: strN,
    lineKind: strN,
    lineTotalCents: num.optional(),
    offStock: bool,
    offStockCostMissing: bool,
    offStockPackCount: numN,
    offStockPackPriceCents: numN.optional(),
    offStockUnitCostCents: numN.optional(),
    operationCost: bool,
    operationCostMissing: bool,
    operationUnitCostCents: numN.optional(),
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
    unitAmountCents: num.optional(),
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
    itemsSubtotalCents: num.optional(),
    laborDiscountCents: num.optional(),
    laborFeeCents: num.optional(),
    legacyQuoteNumber: strN,
    note: strN,
    publicId: str,
    purgeAt: strN,
    quoteNumber: str,
    rejectedAt: strN,
    renewedFromNumber: strN,
    renewedFromTotalCents: numN.optional(),
    serviceNumber: strN,
    servicePublicId: strN,
    serviceStartedAt: strN,
    shopDistrictSnapshot: strN,
    shopNameSnapshot: str,
    shopProvinceSnapshot: strN,
    status: z.enum(['WAITING', 'APPROVED', 'REJECTED', 'SERVICE_STARTED']),
    statusLabel: str,
    totalCents: num.optional(),
    vatAmountCents: num.optional(),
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
