import { z } from 'zod';
import { anyJson, bool, cents, centsN, num, numN, qty, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { enumParam, expectSameRecord, flagParam, limitParam, offsetParam, parseAnswer, readId, searchParam, sortParams } from '../../foundation/api/validate';

const catalogRef = z.object({ packageQuantity: qty, publicId: str }).strict().nullable();

export const serviceLineSchema = z
  .object({
    catalogProduct: catalogRef,
    catalogProductId: strN,
    createdAt: str,
    id: str,
    laborCostCents: centsN.optional(),
    lineChargeCents: centsN,
    lineKind: strN,
    offStock: bool,
    offStockCostMissing: bool,
    offStockPackCount: numN,
    offStockPackPriceCents: centsN.optional(),
    offStockUnitCostCents: centsN.optional(),
    operationCost: bool,
    operationCostMissing: bool,
    operationUnitCostCents: centsN.optional(),
    packageQuantity: qty,
    partCostCents: centsN.optional(),
    partSource: strN,
    priceIncludesVat: bool,
    fixedStockVat: bool.optional(),
    publicId: strN,
    quantity: num,
    salePriceCents: centsN,
    serviceRecordId: str,
    shopId: str,
    sourceQuoteItemPublicId: strN,
    stockCard: catalogRef,
    stockCardId: strN,
    stockQuantity: qty,
    title: str,
    unit: strN,
    unitAmountCents: centsN,
    unitCostCents: centsN.optional(),
    updatedAt: str,
    vatRateBps: numN,
  })
  .strict();

const assigneeSchema = z
  .object({
    active: bool,
    assignedAt: str,
    assignmentPublicId: str,
    displayName: str,
    removedAt: strN,
    userPublicId: str,
  })
  .strict();

const serviceAttachmentSchema = z
  .object({
    createdAt: str,
    fileName: str,
    id: str,
    kind: str,
    mimeType: strN,
    serviceRecordId: str,
    sizeBytes: num,
    updatedAt: str,
    vehicleId: strN,
  })
  .strict();

export const serviceSchema = z
  .object({
    applyQuoteCommercialClientRequestId: strN,
    assignedUserId: strN,
    assignees: z.array(assigneeSchema),
    attachments: z.array(serviceAttachmentSchema),
    canEdit: bool,
    cancelReason: strN,
    cancelledAt: strN,
    cancelledByName: strN.optional(),
    clientRequestId: strN,
    commercialEditLock: z.enum(['full', 'discount', 'locked']),
    completedAt: strN,
    completedByName: strN.optional(),
    completionClientRequestId: strN,
    completionDraft: anyJson.optional(),
    completionEditPolicy: z.enum(['SAME_DAY', 'UNLIMITED']),
    contentLastChangedAt: strN,
    costModel: numN.optional(),
    costsVisible: bool,
    createdAt: str,
    createdByName: strN.optional(),
    currentKm: numN,
    customerNote: strN.optional(),
    defaultProfitPercent: num.optional(),
    deletedAt: strN,
    paymentsExcludedAt: strN.optional(),
    deletedByUserId: strN,
    description: strN,
    editableUntil: strN,
    estimatedProfitCents: centsN.optional(),
    exitDraftClientRequestId: strN,
    finalTotalCents: cents.optional(),
    id: str,
    importRequestId: strN,
    importRunId: strN,
    importedAt: strN,
    internalNote: strN,
    items: z.array(serviceLineSchema),
    laborChargeCents: centsN,
    laborDiscountAppliedAt: strN,
    laborDiscountCents: centsN,
    laborDiscountNote: strN,
    legacyRef: strN,
    linkedMaintenancePeriod: z
      .object({ nextMaintenanceDate: strN, publicId: str, status: str })
      .strict()
      .nullable(),
    lockInfoVisible: bool,
    lockInfoVisibleUntil: strN,
    lockedReason: strN,
    nextServiceDate: strN,
    nextServiceKm: numN,
    overpaidAmountCents: cents.optional(),
    ownerHistoryVisibility: str,
    paidAmountCents: centsN,
    paymentStatus: str,
    publicId: str,
    quoteApprovedSnapshot: anyJson,
    quoteId: strN,
    quoteLinkKind: strN,
    quoteLinkedAt: strN,
    remainingAmountCents: cents.optional(),
    serviceCategory: strN,
    serviceDate: strN,
    serviceDatePrecision: str,
    serviceEntryAt: strN,
    serviceExitAt: strN,
    serviceMonth: numN,
    serviceNumber: str,
    serviceType: strN,
    serviceYear: numN,
    source: str,
    startedAt: strN,
    status: z.enum(['IN_PROGRESS', 'COMPLETED', 'CANCELLED']),
    title: str,
    totalCostCents: centsN.optional(),
    totalPriceCents: centsN,
    updatedAt: str,
    updatedByName: strN.optional(),
    vatAmountCents: centsN,
    vatEnabled: bool,
    vatLockedByPayment: bool,
    vatRateBps: numN,
    vehicle: z
      .object({
        brand: str,
        brandLogoUrl: strN,
        customer: z.object({ fullName: strN, id: strN, phone: strN, publicId: strN }).strict().nullable(),
        id: str,
        model: str,
        plateNumber: str,
        publicId: str,
      })
      .strict()
      .nullable(),
    vehicleId: strN,
    vehiclePublicId: strN,
    // Payment events belong to the payments screen, which describes them itself.
    paymentEvents: z.array(anyJson).optional(),
    recordKind: z.enum(['VEHICLE_SERVICE', 'PART_JOB']).optional(),
    partType: strN.optional(),
    broughtByName: strN.optional(),
    broughtByPhone: strN.optional(),
    customer: z.object({ displayName: str, publicId: strN }).strict().optional(),
  })
  .strict();
export type Service = z.infer<typeof serviceSchema>;

export const serviceListSchema = z
  .object({
    items: z.array(serviceSchema),
    pagination: z.object({ limit: num, offset: num, total: num }).strict(),
  })
  .strict();
export type ServiceList = z.infer<typeof serviceListSchema>;

export interface ServiceListParams {
  search?: string;
  status?: 'IN_PROGRESS' | 'COMPLETED' | 'CANCELLED';
  vehiclePublicId?: string;
  customerPublicId?: string;
  includePartJobs?: boolean;
  includeCancelled?: boolean;
  limit?: number;
  offset?: number;
  sortBy?: string;
  sortOrder?: string;
}

const SORTS = ['plate', 'status', 'date'] as const;

export async function listServices(get: ApiGet, p: ServiceListParams = {}): Promise<ServiceList> {
  const answer = await get('/api/service-records', {
    search: searchParam(p.search),
    status: enumParam(['IN_PROGRESS', 'COMPLETED', 'CANCELLED'], p.status),
    vehiclePublicId: p.vehiclePublicId === undefined ? undefined : readId(p.vehiclePublicId),
    customerPublicId: p.customerPublicId === undefined ? undefined : readId(p.customerPublicId),
    includeKinds: p.includePartJobs ? 'PART_JOB' : undefined,
    includeCancelled: flagParam(p.includeCancelled),
    limit: limitParam(p.limit),
    offset: offsetParam(p.offset, 5_000),
    ...sortParams(SORTS, p.sortBy, p.sortOrder),
  });
  return parseAnswer(serviceListSchema, answer);
}

/** A part job when the service says so, or when an older answer leaves the vehicle out. */
export function isPartJob(s: Pick<Service, 'recordKind' | 'vehicleId'>): boolean {
  return s.recordKind === 'PART_JOB' || (s.recordKind === undefined && s.vehicleId === null);
}

/** The list reads at most this far; the service refuses a later offset. */
export const LIST_OFFSET_CAP = 5_000;

/** One record; a part job read without its kinds comes back bare and is asked again with them. */
export async function getService(get: ApiGet, id: string): Promise<Service> {
  const path = `/api/service-records/${readId(id)}`;
  let record = parseAnswer(serviceSchema, await get(path, { withLineVat: 'true' }));
  if (record.recordKind === undefined && record.vehicleId === null) {
    record = parseAnswer(serviceSchema, await get(path, { withLineVat: 'true', includeKinds: 'PART_JOB' }));
  }
  return expectSameRecord(record, record.publicId, id);
}

export const activeServiceSchema = z
  .object({ alreadyHasQuote: bool, publicId: str, serviceNumber: strN, serviceType: strN, startedAt: strN })
  .strict();
export type ActiveService = z.infer<typeof activeServiceSchema>;

export async function listActiveServicesForVehicle(get: ApiGet, vehiclePublicId: string): Promise<ActiveService[]> {
  const answer = await get('/api/service-records/active-for-vehicle', { vehiclePublicId: readId(vehiclePublicId) });
  return parseAnswer(z.array(activeServiceSchema), answer);
}

export const recentPartTypesSchema = z.object({ items: z.array(str) }).strict();

export async function listRecentPartTypes(get: ApiGet): Promise<string[]> {
  return parseAnswer(recentPartTypesSchema, await get('/api/service-records/part-types/recent')).items;
}
