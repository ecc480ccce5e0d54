import { z } from 'zod';
import type { HostBridge } from '../bridge/bridge';
import { mapFileError } from './mapping';
import { ApiProblemError, fail, OFFLINE, REQUEST_REFUSED } from './problem';
import type { OnlineTest } from './request';
import { isPublicId, parseAnswer } from './validate';
import { hasControlCharacters } from '../format/text';

export const TOKEN = /^[0-9a-f]{32}$/;
const SAFE_NAME = /^[\p{L}\p{N} ._()-]{1,180}$/u;
const MAX_FILE = 15_728_640;
const shortText = z.string().min(1).max(40).refine((t) => !hasControlCharacters(t));

export const heldFileSchema = z
  .object({
    token: z.string().regex(TOKEN),
    name: z.string().regex(SAFE_NAME),
    size: z.number().int().min(1).max(MAX_FILE),
    kind: z.enum(['jpeg', 'png', 'webp', 'pdf']),
  })
  .strict();
export type HeldFile = z.infer<typeof heldFileSchema>;

const publicId = z.string().regex(/^[A-Za-z0-9_-]{1,64}$/);

export const attachmentSchema = z
  .object({
    id: publicId,
    kind: z.enum(['PAYMENT_PROOF', 'BEFORE_SERVICE', 'AFTER_SERVICE', 'INVOICE_OR_RECEIPT']),
    fileName: z.string().regex(SAFE_NAME),
    mimeType: z.enum(['image/jpeg', 'image/png', 'image/webp', 'application/pdf']),
    sizeBytes: z.number().int().min(1).max(MAX_FILE),
    createdAt: shortText,
    updatedAt: shortText,
    serviceRecordId: publicId.nullable(),
    vehicleId: publicId.nullable(),
  })
  .strict();
export type Attachment = z.infer<typeof attachmentSchema>;

export type PickPurpose = 'paymentProof' | 'expenseDocument' | 'entryPhoto' | 'exitPhoto';
const PHOTO_PURPOSES = new Set<PickPurpose>(['entryPhoto', 'exitPhoto']);
const PURPOSES = new Set<string>(['paymentProof', 'expenseDocument', 'entryPhoto', 'exitPhoto']);

/** Runs a host command; every rejection becomes a problem through the file mapping. */
export async function fileCommand(bridge: HostBridge, name: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return await bridge.invoke(name, args);
  } catch (e) {
    throw new ApiProblemError(mapFileError(e), { cause: e });
  }
}

export function checkToken(token: unknown): string {
  if (typeof token !== 'string' || !TOKEN.test(token)) fail(REQUEST_REFUSED);
  return token;
}

export interface FileClient {
  pickFile(purpose: PickPurpose, context?: string | null): Promise<HeldFile | null>;
  uploadFile(token: string): Promise<Attachment>;
  discardFile(token: string): Promise<void>;
}

export function createFileClient(bridge: HostBridge, online: OnlineTest): FileClient {
  return {
    async pickFile(purpose, context = null) {
      if (!PURPOSES.has(purpose)) fail(REQUEST_REFUSED);
      const needsContext = PHOTO_PURPOSES.has(purpose);
      if (needsContext ? !isPublicId(context) : context !== null) fail(REQUEST_REFUSED);
      if (!online()) fail(OFFLINE);
      const answer = await fileCommand(bridge, 'file_pick', { purpose, context: needsContext ? context : null });
      return answer === null ? null : parseAnswer(heldFileSchema, answer);
    },
    async uploadFile(token) {
      checkToken(token);
      if (!online()) fail(OFFLINE);
      return parseAnswer(attachmentSchema, await fileCommand(bridge, 'file_upload', { token }));
    },
    async discardFile(token) {
      checkToken(token);
      await fileCommand(bridge, 'file_discard', { token });
    },
  };
}
