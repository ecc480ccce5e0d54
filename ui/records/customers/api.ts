import { z } from 'zod';
import { bool, cents, centsN, num, numN, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { enumParam, flagParam, limitParam, parseAnswer, readId, searchParam, sortParams } from '../../foundation/api/validate';
import { vehicleCustomerSchema } from '../vehicles/api';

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
    pendingPaymentCents: centsN.optional(),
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
    search: searchParam(p.search, 200),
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

export async function getCustomer(get: ApiGet, publicId: string): Promise<Customer> {
  return parseAnswer(customerSchema, await get(`/api/customers/${readId(publicId)}`));
}

export const receivablesSummarySchema = z
  .object({ customerCount: z.number().int().nonnegative(), pendingPaymentCents: z.number().int().nonnegative() })
  .strict();
export type ReceivablesSummary = z.infer<typeof receivablesSummarySchema>;

export async function getReceivablesSummary(get: ApiGet, search?: string): Promise<ReceivablesSummary> {
  return parseAnswer(receivablesSummarySchema, await get('/api/customers/receivables-summary', { search: searchParam(search) }));
}

export const customerVehicleRowSchema = z
  .object({
    publicId: str,
    plateNumber: str,
    brand: strN,
    model: strN,
    year: numN,
    currentKm: numN,
    customer: vehicleCustomerSchema.nullable(),
    serviceRecords: z.array(z.object({ serviceDate: strN, title: strN }).strict()),
    lastServiceDate: strN,
    lastServiceTitle: strN,
    archivedAt: strN.optional(),
    archiveReason: strN.optional(),
    archiveSource: strN.optional(),
    needsAttention: bool.optional(),
    attentionReason: strN.optional(),
  })
  .strict();
export type CustomerVehicleRow = z.infer<typeof customerVehicleRowSchema>;

export async function listCustomerVehicles(get: ApiGet, publicId: string): Promise<CustomerVehicleRow[]> {
  return parseAnswer(z.array(customerVehicleRowSchema), await get(`/api/customers/${readId(publicId)}/vehicles`));
}

export function customerTitle(c: Pick<Customer, 'displayName' | 'fullName' | 'institutionName'>): string {
  return c.displayName || c.fullName || c.institutionName || '—';
}

// ---- the customer's unpaid services ---------------------------------------------------------

export const outstandingRowSchema = z
  .object({
    completedAt: strN.optional(),
    customer: z.object({ displayName: str.optional(), fullName: strN, phone: strN.optional(), publicId: str.optional() }).strict().optional(),
    paidAmountCents: cents,
    paymentStatus: z.enum(['PAYMENT_WAITING', 'PARTIAL_PAYMENT']),
    remainingAmountCents: cents,
    servicePublicId: str,
    serviceType: strN,
    title: strN,
    totalPriceCents: cents,
    vehicle: z.object({ brand: strN, brandLogoUrl: strN.optional(), model: strN, plateNumber: str, publicId: str }).strict().nullable(),
    recordKind: str.optional(),
    partType: strN.optional(),
    broughtByName: strN.optional(),
    broughtByPhone: strN.optional(),
  })
  .strict();
export const outstandingPageSchema = z
  .object({ items: z.array(outstandingRowSchema), pagination: z.object({ limit: num, offset: num, total: num }).strict() })
  .strict();
export type OutstandingPage = z.infer<typeof outstandingPageSchema>;

export async function listCustomerUnpaid(get: ApiGet, customerPublicId: string, offset: number): Promise<OutstandingPage> {
  const answer = await get('/api/outstanding-payments', { limit: '100', offset: String(offset), customerPublicId: readId(customerPublicId) });
  return parseAnswer(outstandingPageSchema, answer);
}
