import { z } from 'zod';
import { publicIdText } from '../../foundation/api/fields';
import type { ApiWrite } from '../../foundation/api/request';
import { isRequestId } from '../../foundation/api/requestId';
import { checkBody, expectSameRecord, parseAnswer, writeId } from '../../foundation/api/validate';
import { vehicleSchema, type Vehicle } from './api';

const PLATE = /^\d{2}[A-Z]{1,3}\d{1,5}$/;
const trimmed = (max: number) => z.string().refine((t) => t.trim().length >= 1 && t.trim().length <= max);
const vin = z.string().regex(/^[A-Z0-9]{1,32}$/);
const isoTime = z.string().refine((t) => /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/.test(t) && !Number.isNaN(Date.parse(t)));
const yearRange = () =>
  z
    .number()
    .int()
    .min(1948)
    .refine((y) => y <= new Date().getFullYear() + 1);

const identity = {
  makeCatalogPublicId: publicIdText,
  modelCatalogPublicId: publicIdText.optional(),
  model: trimmed(100).optional(),
  variantCatalogPublicId: publicIdText.optional(),
  customVariantName: trimmed(100).optional(),
};

/** Exactly one way to name the series; a catalogue model only under a catalogue series. */
function identityRule(b: { modelCatalogPublicId?: string; model?: string; variantCatalogPublicId?: string; customVariantName?: string }): boolean {
  if ((b.modelCatalogPublicId === undefined) === (b.model === undefined)) return false;
  if (b.variantCatalogPublicId !== undefined && b.customVariantName !== undefined) return false;
  return b.variantCatalogPublicId === undefined || b.modelCatalogPublicId !== undefined;
}

export const createVehicleBodySchema = z
  .object({
    plateNumber: z.string().regex(PLATE),
    ...identity,
    year: yearRange().optional(),
    currentKm: z.number().int().min(1),
    fuelType: z.enum(['BENZIN', 'DIZEL', 'LPG', 'HIBRIT', 'ELEKTRIK']).optional(),
    transmissionType: trimmed(80).optional(),
    bodyType: trimmed(80).optional(),
    drivetrain: trimmed(80).optional(),
    catalogFuelLabel: trimmed(80).optional(),
    vin: vin.optional(),
    note: z.string().min(1).max(20_000).optional(),
    customerPublicId: publicIdText,
    previousVehicleDecision: z.enum(['ASK', 'CREATE_NEW']),
    clientRequestId: z.string().refine((v) => isRequestId(v, 'vehicleCreate')),
  })
  .strict()
  .refine(identityRule);
export type CreateVehicleBody = z.infer<typeof createVehicleBodySchema>;

const nullableText = trimmed(80).nullable();
export const updateVehicleBodySchema = z
  .object({
    ...identity,
    year: yearRange().nullable().optional(),
    fuelType: z.enum(['BENZIN', 'DIZEL', 'LPG', 'HIBRIT', 'ELEKTRIK']).nullable(),
    transmissionType: nullableText,
    bodyType: nullableText,
    drivetrain: nullableText,
    catalogFuelLabel: nullableText,
    note: z.string().max(20_000),
  })
  .strict()
  .refine(identityRule);

const answer = async (p: Promise<unknown>, publicId?: string): Promise<Vehicle> => {
  const v = parseAnswer(vehicleSchema, await p);
  return publicId === undefined ? v : expectSameRecord(v, v.publicId, publicId);
};
const base = (id: string) => `/api/vehicles/${writeId(id)}`;

export function createVehicle(write: ApiWrite, body: CreateVehicleBody): Promise<Vehicle> {
  return answer(write('POST', '/api/vehicles', checkBody(createVehicleBodySchema, body)));
}

export function updateVehicle(write: ApiWrite, publicId: string, body: Record<string, unknown>): Promise<Vehicle> {
  return answer(write('PATCH', base(publicId), checkBody(updateVehicleBodySchema, body)), publicId);
}

export function setVehicleVin(write: ApiWrite, publicId: string, value: string): Promise<Vehicle> {
  return answer(write('PATCH', `${base(publicId)}/identity`, checkBody(z.object({ vin }).strict(), { vin: value })), publicId);
}

export type PlateReason = 'TYPO' | 'OFFICIAL_REPLACEMENT' | 'OTHER';
export function changePlate(write: ApiWrite, publicId: string, plateNumber: string, reason: PlateReason | null): Promise<Vehicle> {
  const body = checkBody(
    z.object({ plateNumber: z.string().regex(PLATE), reason: z.enum(['TYPO', 'OFFICIAL_REPLACEMENT', 'OTHER']).optional() }).strict(),
    reason ? { plateNumber, reason } : { plateNumber },
  );
  return answer(write('POST', `${base(publicId)}/plate-change`, body), publicId);
}

export type OwnerReason = 'WRONG_PERSON' | 'OWNERSHIP_CHANGE';
export function reassignOwner(write: ApiWrite, publicId: string, customerPublicId: string, reason: OwnerReason): Promise<Vehicle> {
  const body = checkBody(z.object({ customerPublicId: publicIdText, reason: z.enum(['WRONG_PERSON', 'OWNERSHIP_CHANGE']) }).strict(), { customerPublicId, reason });
  return answer(write('POST', `${base(publicId)}/customer-reassignment`, body), publicId);
}

/** A vehicle with no owner gets one; from a running service the service is named too. */
export function linkCustomer(write: ApiWrite, publicId: string, customerPublicId: string, service?: { servicePublicId: string }): Promise<Vehicle> {
  const body = checkBody(
    z
      .object({ customerPublicId: publicIdText, creationScope: z.enum(['ACTIVE_SERVICE', 'SERVICE_START']).optional(), servicePublicId: publicIdText.optional() })
      .strict()
      .refine((b) => (b.creationScope === 'ACTIVE_SERVICE') === (b.servicePublicId !== undefined)),
    service ? { customerPublicId, creationScope: 'ACTIVE_SERVICE', servicePublicId: service.servicePublicId } : { customerPublicId },
  );
  return answer(write('PATCH', `${base(publicId)}/customer`, body), publicId);
}

export function restoreVehicle(write: ApiWrite, publicId: string): Promise<Vehicle> {
  return answer(write('POST', `${base(publicId)}/restore`, {}), publicId);
}

export const deleteVehicleBodySchema = z
  .object({
    expectedServices: z.array(z.object({ publicId: publicIdText, updatedAt: isoTime, paidAmountCents: z.number().int().nonnegative() }).strict()),
    expectedQuotes: z.array(z.object({ publicId: publicIdText, updatedAt: isoTime }).strict()),
    expectedDeletionMode: z.enum(['PERMANENT', 'ARCHIVE']),
  })
  .strict();

export const deleteVehicleAnswerSchema = z
  .object({
    deletedQuoteCount: z.number().int().nonnegative(),
    deletedServiceCount: z.number().int().nonnegative(),
    deletionMode: z.enum(['PERMANENT', 'ARCHIVE']),
    keepsHistory: z.boolean(),
    vehiclePublicId: z.string(),
  })
  .strict();
export type DeleteVehicleAnswer = z.infer<typeof deleteVehicleAnswerSchema>;

export async function deleteVehicle(write: ApiWrite, publicId: string, body: Record<string, unknown>): Promise<DeleteVehicleAnswer> {
  const sent = await write('POST', `${base(publicId)}/delete`, checkBody(deleteVehicleBodySchema, body));
  const a = parseAnswer(deleteVehicleAnswerSchema, sent);
  return expectSameRecord(a, a.vehiclePublicId, publicId);
}
