import { z } from 'zod';
import { bool, numN, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { flagParam, limitParam, parseAnswer, readId, searchParam, sortParams } from '../../foundation/api/validate';

export const vehicleCustomerSchema = z
  .object({
    publicId: str,
    fullName: strN,
    phone: strN,
    displayName: strN.optional(),
    customerType: strN.optional(),
    institutionName: strN.optional(),
    note: strN.optional(),
    id: strN.optional(),
  })
  .strict();

const t = strN.optional();

export const vehicleSchema = z
  .object({
    publicId: str,
    plateNumber: str,
    brand: str,
    model: str,
    makeCatalogPublicId: t,
    modelCatalogPublicId: t,
    variantCatalogPublicId: t,
    variantName: t,
    customVariantName: t,
    customModelName: t,
    year: numN.optional(),
    currentKm: numN.optional(),
    fuelType: t,
    transmissionType: t,
    bodyType: t,
    drivetrain: t,
    catalogFuelLabel: t,
    fuelProvenance: t,
    transmissionProvenance: t,
    bodyTypeProvenance: t,
    drivetrainProvenance: t,
    vinNormalized: t,
    vinStatus: t,
    note: t,
    customer: vehicleCustomerSchema.nullable(),
    customerId: t,
    draft: bool.nullable().optional(),
    canonicalVehiclePublicId: t,
    archivedAt: t,
    archiveReason: t,
    archiveSource: t,
    needsAttention: bool.nullable().optional(),
    attentionReason: t,
    source: t,
    importRequestId: t,
    importRunId: t,
    importedAt: t,
    legacyRef: t,
    brandLogoUrl: t,
    id: t,
    shopId: t,
    createdAt: t,
    updatedAt: t,
    lastServiceAt: t,
  })
  .strict();
export type Vehicle = z.infer<typeof vehicleSchema>;

export const vehicleListSchema = z.array(vehicleSchema);

export interface VehicleListParams {
  search?: string;
  customerPublicId?: string;
  limit?: number;
  withLastService?: boolean;
  sortBy?: string;
  sortOrder?: string;
}

const SORTS = ['plate', 'brand', 'year', 'km', 'owner', 'vin'] as const;

export async function listVehicles(get: ApiGet, p: VehicleListParams = {}): Promise<Vehicle[]> {
  const answer = await get('/api/vehicles', {
    search: searchParam(p.search),
    customerPublicId: p.customerPublicId === undefined ? undefined : readId(p.customerPublicId),
    limit: limitParam(p.limit),
    withLastService: flagParam(p.withLastService),
    ...sortParams(SORTS, p.sortBy, p.sortOrder),
  });
  return parseAnswer(vehicleListSchema, answer);
}

export function vehicleOwnerName(v: Vehicle): string | null {
  return v.customer?.displayName || v.customer?.fullName || null;
}

export async function getVehicle(get: ApiGet, publicId: string): Promise<Vehicle> {
  return parseAnswer(vehicleSchema, await get(`/api/vehicles/${readId(publicId)}`));
}

// ---- catalogue ------------------------------------------------------------------------------

export const catalogMakeSchema = z.object({ publicId: str, name: str, matchKind: z.enum(['direct', 'maybe']) }).strict();
export const catalogSeriesSchema = z.object({ publicId: str, name: str, makePublicId: str }).strict();
export const catalogVariantSchema = z
  .object({
    publicId: str,
    name: str,
    makePublicId: str,
    modelPublicId: str,
    fuelTypeLabel: strN,
    transmissionTypeLabel: strN,
    bodyTypeLabel: strN,
    drivetrainLabel: strN,
  })
  .strict();
export type CatalogMake = z.infer<typeof catalogMakeSchema>;
export type CatalogSeries = z.infer<typeof catalogSeriesSchema>;
export type CatalogVariant = z.infer<typeof catalogVariantSchema>;

const catalogQuery = (q: string) => ({ q: searchParam(q, 100), limit: '50' });

export async function listMakes(get: ApiGet, q: string): Promise<CatalogMake[]> {
  return parseAnswer(z.array(catalogMakeSchema), await get('/api/vehicle-catalog/makes', catalogQuery(q)));
}

export async function listSeries(get: ApiGet, makeId: string, q: string): Promise<CatalogSeries[]> {
  return parseAnswer(z.array(catalogSeriesSchema), await get(`/api/vehicle-catalog/makes/${readId(makeId)}/models`, catalogQuery(q)));
}

export async function listVariants(get: ApiGet, seriesId: string, q: string): Promise<CatalogVariant[]> {
  return parseAnswer(z.array(catalogVariantSchema), await get(`/api/vehicle-catalog/models/${readId(seriesId)}/variants`, catalogQuery(q)));
}

// ---- business rules ----------------------------------------------------------------------

// The same record the quotes and settings screens read.
export { businessRulesSchema, getBusinessRules, type BusinessRules } from '../../operations/quotes/api';

// ---- reads that guard writes ----------------------------------------------------------------

const nonNegativeInt = z.number().int().nonnegative();

export const deletionPreviewSchema = z
  .object({
    alreadyArchived: bool,
    deletionMode: z.enum(['PERMANENT', 'ARCHIVE']),
    keepsHistory: bool,
    services: z.array(
      z
        .object({
          publicId: str,
          title: strN,
          status: str,
          totalPriceCents: z.number().int().nullable(),
          paidAmountCents: nonNegativeInt,
          partiallyPaid: bool,
          updatedAt: str,
        })
        .strict(),
    ),
    quotes: z.array(
      z
        .object({
          publicId: str,
          quoteNumber: str,
          status: str,
          totalPriceCents: z.number().int().nullable(),
          updatedAt: str,
          linkedServicePublicId: strN,
        })
        .strict(),
    ),
    vehicle: z.object({ publicId: str, plateNumber: str, makeModel: strN }).strict(),
  })
  .strict();
export type DeletionPreview = z.infer<typeof deletionPreviewSchema>;

export async function getDeletionPreview(get: ApiGet, publicId: string): Promise<DeletionPreview> {
  return parseAnswer(deletionPreviewSchema, await get(`/api/vehicles/${readId(publicId)}/deletion-preview`));
}

export const openWorkSchema = z
  .object({
    serviceTotalCount: nonNegativeInt,
    services: z.array(z.object({ serviceNumber: str, serviceType: strN }).strict()),
    quoteTotalCount: nonNegativeInt,
    quotes: z.array(z.object({ quoteNumber: str, status: str }).strict()),
  })
  .strict();
export type OpenWork = z.infer<typeof openWorkSchema>;

export async function getOpenWork(get: ApiGet, publicId: string): Promise<OpenWork> {
  return parseAnswer(openWorkSchema, await get(`/api/vehicles/${readId(publicId)}/customer-reassignment/open-work`));
}
