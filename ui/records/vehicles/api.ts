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
