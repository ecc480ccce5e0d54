import { z } from 'zod';
import { bool, num, numN, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { enumParam, flagParam, limitParam, parseAnswer, searchParam, sortParams } from '../../foundation/api/validate';

export const customerVehicleSummarySchema = z
  .object({
    id: str.optional(),
    publicId: str,
    plateNumber: str,
    brand: strN.optional(),
    model: strN.optional(),
    year: numN.optional(),
    currentKm: numN.optional(),
    fuelType: strN.optional(),
    note: strN.optional(),
    customerId: strN.optional(),
    brandLogoUrl: strN.optional(),
    needsAttention: bool.optional(),
    attentionReason: strN.optional(),
    archivedAt: strN.optional(),
    archiveReason: strN.optional(),
    archiveSource: strN.optional(),
    createdAt: strN.optional(),
    updatedAt: strN.optional(),
  })
  .strict();

export const customerSchema = z
  .object({
    publicId: str,
    customerType: str,
    displayName: str,
    fullName: strN,
    institutionName: strN,
    phone: strN,
    taxIdentityNumber: strN.optional(),
    note: strN.optional(),
    activeVehicleCount: num.optional(),
    vehicles: z.array(customerVehicleSummarySchema).optional(),
    lastServiceAt: strN.optional(),
    pendingPaymentCents: numN.optional(),
    isArchived: bool.optional(),
    archivedAt: strN.optional(),
    deletedAt: strN.optional(),
    archiveReason: strN.optional(),
    needsAttention: bool.optional(),
    attentionReason: strN.optional(),
    source: z.enum(['VELMORA', 'IMPORTED']).optional(),
    importRequestId: strN.optional(),
    importRunId: strN.optional(),
    importedAt: strN.optional(),
    legacyRef: strN.optional(),
    clientRequestId: strN.optional(),
    id: str.optional(),
    shopId: str.optional(),
    createdAt: str.optional(),
    updatedAt: str.optional(),
  })
  .strict();
export type Customer = z.infer<typeof customerSchema>;

export const customerListSchema = z.array(customerSchema);

export interface CustomerListParams {
  search?: string;
  includeVehicles?: boolean;
  limit?: number;
  includeArchived?: boolean;
  includeAccount?: boolean;
  hasBalance?: boolean;
  customerType?: 'INDIVIDUAL' | 'CORPORATE';
  sortBy?: string;
  sortOrder?: string;
}

const SORTS = ['displayName', 'phone', 'vehicleCount', 'name'] as const;

export async function listCustomers(get: ApiGet, p: CustomerListParams = {}): Promise<Customer[]> {
  const answer = await get('/api/customers', {
    search: searchParam(p.search),
    includeVehicles: flagParam(p.includeVehicles),
    limit: limitParam(p.limit),
    includeArchived: flagParam(p.includeArchived),
    includeAccount: flagParam(p.includeAccount),
    hasBalance: flagParam(p.hasBalance),
    customerType: enumParam(['INDIVIDUAL', 'CORPORATE'], p.customerType),
    ...sortParams(SORTS, p.sortBy, p.sortOrder),
  });
  return parseAnswer(customerListSchema, answer);
}

export function customerTitle(c: Pick<Customer, 'displayName' | 'fullName' | 'institutionName'>): string {
  return c.displayName || c.fullName || c.institutionName || '—';
}
