import { z } from 'zod';
import type { HostBridge } from '../bridge/bridge';
import { checkToken, fileCommand, TOKEN } from './files';
import { fail, OFFLINE, REQUEST_REFUSED } from './problem';
import type { OnlineTest } from './request';
import { parseAnswer } from './validate';

const IMPORT_NAME = /^[\p{L}\p{N} _().-]{1,100}$/u;

export const importPickSchema = z.union([
  z
    .object({
      outcome: z.literal('held'),
      token: z.string().regex(TOKEN),
      name: z.string().regex(IMPORT_NAME),
      size: z.number().int().min(1).max(20_971_520),
      kind: z.enum(['csv', 'tsv', 'txt', 'rtf', 'pdf', 'xlsx', 'xls', 'docx', 'doc', 'ods', 'jpeg', 'png', 'webp', 'heic', 'heif']),
    })
    .strict(),
  z
    .object({
      outcome: z.literal('refused'),
      name: z.string().min(1).max(100),
      code: z.string().regex(/^[A-Za-z]{1,40}$/),
      message: z.string().min(1).max(200),
    })
    .strict(),
]);
export type ImportPick = z.infer<typeof importPickSchema>;

export const importSentSchema = z
  .object({
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,64}$/),
    status: z.string().min(1),
    createdAt: z.string().min(1),
    fileCount: z.number().int().min(0),
  })
  .strict();
export type ImportSent = z.infer<typeof importSentSchema>;

export interface ImportClient {
  pick(): Promise<ImportPick | null>;
  discard(token: string): Promise<void>;
  send(tokens: string[], clientRequestId: string, sourceSystemName: string, customerNote: string): Promise<ImportSent>;
  openSupport(): Promise<void>;
}

const trimmedOrNull = (s: string) => (s.trim() === '' ? null : s.trim());

export function createImportClient(bridge: HostBridge, online: OnlineTest): ImportClient {
  return {
    async pick() {
      const answer = await fileCommand(bridge, 'import_pick', {});
      return answer === null ? null : parseAnswer(importPickSchema, answer);
    },
    async discard(token) {
      checkToken(token);
      await fileCommand(bridge, 'import_discard', { token });
    },
    async send(tokens, clientRequestId, sourceSystemName, customerNote) {
      if (!Array.isArray(tokens) || tokens.length === 0) fail(REQUEST_REFUSED);
      tokens.forEach(checkToken);
      if (!/^[A-Za-z0-9_-]{1,64}$/.test(clientRequestId)) fail(REQUEST_REFUSED);
      if (!online()) fail(OFFLINE);
      const answer = await fileCommand(bridge, 'import_send', {
        tokens,
        clientRequestId,
        sourceSystemName: trimmedOrNull(sourceSystemName),
        customerNote: trimmedOrNull(customerNote),
      });
      return parseAnswer(importSentSchema, answer);
    },
    async openSupport() {
      await fileCommand(bridge, 'support_chat_open', {});
    },
  };
}
