import { z } from 'zod';
import { bool, numN, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer, readId } from '../../foundation/api/validate';

export const shopSettingsSchema = z
  .object({
    name: str,
    phone: z.string().regex(/^\+[1-9]\d{7,14}$/).nullable(),
    province: strN,
    district: strN,
    locationAddress: strN,
    locationUpdatedAt: strN,
    latitude: numN,
    longitude: numN,
    localityReadOnly: bool,
    establishedOn: strN,
    brandColor: strN,
    logoUrl: strN,
    logoPreviewUrl: strN,
    logoSource: z.enum(['URL', 'UPLOAD']).nullable(),
  })
  .strict();
export type ShopSettings = z.infer<typeof shopSettingsSchema>;

export async function getSettings(get: ApiGet): Promise<ShopSettings> {
  return parseAnswer(shopSettingsSchema, await get('/api/shop/settings'));
}

export const businessRulesSchema = z
  .object({
    costEntryRequired: bool,
    defaultProfitPercent: z.number().int().min(0).max(100).optional(),
    requiredFields: z.object({ bodyType: bool, fuel: bool, transmission: bool, variant: bool, year: bool }).strict(),
  })
  .strict();

export async function getBusinessRules(get: ApiGet) {
  return parseAnswer(businessRulesSchema, await get('/api/shop/business-rules'));
}

const nonNeg = z.number().int().nonnegative();
export const exportQuotaSchema = z
  .object({ limit: nonNeg, used: nonNeg, remaining: nonNeg, month: z.string().regex(/^\d{4}-(0[1-9]|1[0-2])$/), resetsAt: z.string().min(1).max(40), timeZone: z.literal('Europe/Istanbul') })
  .strict();
export type ExportQuota = z.infer<typeof exportQuotaSchema>;

export const exportJobSchema = z
  .object({
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/),
    status: z.enum(['PENDING', 'RUNNING', 'READY', 'FAILED', 'EXPIRED']),
    fileName: strN,
    sizeBytes: z.number().int().nonnegative().nullable(),
    rowCounts: z.object({ completedServices: nonNeg, openServices: nonNeg, quotes: nonNeg, customers: nonNeg, vehicles: nonNeg, personnel: nonNeg }).strict().nullable(),
    failureCode: strN,
    createdAt: str,
    completedAt: strN,
    expiresAt: strN,
  })
  .strict();
export type ExportJob = z.infer<typeof exportJobSchema>;

export async function getExportQuota(get: ApiGet): Promise<ExportQuota> {
  return parseAnswer(exportQuotaSchema, await get('/api/shop-data-export/quota'));
}

export async function getExportJob(get: ApiGet, id: string): Promise<ExportJob> {
  return parseAnswer(exportJobSchema, await get(`/api/shop-data-export/${readId(id)}`));
}

export const importFileSchema = z
  .object({ publicId: str, originalFilename: str, mimeType: strN, sizeBytes: z.number().int().nonnegative(), checksumSha256: strN, createdAt: str })
  .strict();
const importShape = {
  publicId: str,
  status: str,
  createdAt: str,
  updatedAt: str,
  fileCount: z.number().int().nonnegative(),
  sourceSystemName: strN,
  customerNote: strN,
  scope: z.object({ entities: z.array(str), message: strN, version: z.union([str, z.number()]) }).strict(),
};
export const importRequestSchema = z.object(importShape).strict();
export const importRequestWithFilesSchema = z.object({ ...importShape, files: z.array(importFileSchema) }).strict();
export type ImportRequest = z.infer<typeof importRequestSchema>;
export type ImportRequestWithFiles = z.infer<typeof importRequestWithFilesSchema>;

export async function listImportRequests(get: ApiGet): Promise<ImportRequest[]> {
  return parseAnswer(z.object({ items: z.array(importRequestSchema) }).strict(), await get('/api/shop-data-import')).items;
}

export async function getImportRequest(get: ApiGet, id: string): Promise<ImportRequestWithFiles> {
  return parseAnswer(importRequestWithFilesSchema, await get(`/api/shop-data-import/${readId(id)}`));
}
