import { z } from 'zod';
import type { HostBridge } from '../bridge/bridge';
import { isCalendarDay } from '../format/dates';
import { toE164 } from '../format/phone';
import { hasControlCharacters } from '../format/text';
import { hasUnsafeCharacters } from '../format/text';
import { fileCommand } from './files';
import { fail, OFFLINE, REQUEST_REFUSED } from './problem';
import type { OnlineTest } from './request';
import { isPublicId, parseAnswer } from './validate';

export type SaveTarget =
  | 'quotePdf'
  | 'servicePdf'
  | 'paymentProof'
  | 'customerStatementPdf'
  | 'customerStatementXlsx'
  | 'shopDataExport';
const TARGETS = new Set<string>([
  'quotePdf',
  'servicePdf',
  'paymentProof',
  'customerStatementPdf',
  'customerStatementXlsx',
  'shopDataExport',
]);

export type SaveOutcome = 'saved' | 'cancelled';
const saveAnswer = z.object({ outcome: z.enum(['saved', 'cancelled']) }).strict();

export const stockListFilterSchema = z
  .object({
    q: z
      .string()
      .transform((s) => s.trim())
      .refine((s) => s.length <= 80 && !hasControlCharacters(s))
      .optional(),
    status: z.enum(['OUT_OF_STOCK', 'CRITICAL', 'LOW', 'SUFFICIENT']).optional(),
    sortBy: z.enum(['name', 'brand', 'status', 'stockCode']).optional(),
    sortOrder: z.enum(['asc', 'desc']).optional(),
    isActive: z.boolean().optional(),
  })
  .strict();
export type StockListFilter = z.input<typeof stockListFilterSchema>;

export const dailyReportSelectionSchema = z
  .object({
    period: z.enum(['DAY', 'WEEK', 'MONTH', 'YEAR']),
    date: z.string().refine(isCalendarDay).optional(),
  })
  .strict();
export type DailyReportSelection = z.infer<typeof dailyReportSelectionSchema>;

const viewAnswer = z
  .object({
    mime: z.enum(['image/jpeg', 'image/png', 'image/webp']),
    data: z.string().min(4).regex(/^[A-Za-z0-9+/]+={0,2}$/),
  })
  .strict();

const WA_PHONE_CHARS = /^[0-9+\-(). ]{1,32}$/;
const WA_PLATE = /^(?:\d{2}[A-Z]{1,3}\d{1,5}|\d{2} [A-Z]{1,3} \d{1,5})$/;

/**
 * A number the chat link can be made for: written with the characters the host takes, and a
 * phone number by the UI's one rule. The host checks again; this keeps the button away from
 * a number that is no phone.
 */
export function isWhatsAppPhone(phone: string): boolean {
  const t = phone.trim();
  return WA_PHONE_CHARS.test(t) && toE164(t) !== null;
}

export interface MaintenanceNote {
  plate: string;
  day: string;
}

export interface DocumentClient {
  saveFile(target: SaveTarget, id: string): Promise<SaveOutcome>;
  saveStockList(filter: StockListFilter): Promise<SaveOutcome>;
  saveDailyReport(selection: DailyReportSelection): Promise<SaveOutcome>;
  viewFile(id: string): Promise<string>;
  openWhatsApp(phone: string, shop: string | null, maintenance?: MaintenanceNote): Promise<void>;
}

export function createDocumentClient(bridge: HostBridge, online: OnlineTest): DocumentClient {
  const save = async (args: Record<string, unknown>): Promise<SaveOutcome> => {
    if (!online()) fail(OFFLINE);
    return parseAnswer(saveAnswer, await fileCommand(bridge, 'file_save', args)).outcome;
  };
  return {
    async saveFile(target, id) {
      if (!TARGETS.has(target) || !isPublicId(id)) fail(REQUEST_REFUSED);
      return save({ target, id });
    },
    async saveStockList(filter) {
      const parsed = stockListFilterSchema.safeParse(filter);
      if (!parsed.success) fail(REQUEST_REFUSED);
      const list = { ...parsed.data };
      if (list.q === '') delete list.q;
      return save({ target: 'stockList', id: 'list', list });
    },
    async saveDailyReport(selection) {
      const parsed = dailyReportSelectionSchema.safeParse(selection);
      if (!parsed.success) fail(REQUEST_REFUSED);
      return save({ target: 'dailyReportPdf', id: 'report', report: parsed.data });
    },
    async viewFile(id) {
      if (!isPublicId(id)) fail(REQUEST_REFUSED);
      if (!online()) fail(OFFLINE);
      const answer = parseAnswer(viewAnswer, await fileCommand(bridge, 'file_view', { id }));
      return `data:${answer.mime};base64,${answer.data}`;
    },
    async openWhatsApp(phone, shop, maintenance) {
      if (!isWhatsAppPhone(phone)) fail(REQUEST_REFUSED);
      if (shop !== null && (shop.length > 120 || hasUnsafeCharacters(shop))) fail(REQUEST_REFUSED);
      if (maintenance !== undefined) {
        const keys = Object.keys(maintenance).sort().join(',');
        const { plate, day } = maintenance;
        if (keys !== 'day,plate' || typeof plate !== 'string' || plate.length > 16 || !WA_PLATE.test(plate)) {
          fail(REQUEST_REFUSED);
        }
        if (typeof day !== 'string' || !isCalendarDay(day)) fail(REQUEST_REFUSED);
        // A reminder speaks for the shop already; its text never carries the shop's name.
        await fileCommand(bridge, 'whatsapp_open', { phone, shop: null, maintenance: { plate, day } });
        return;
      }
      await fileCommand(bridge, 'whatsapp_open', { phone, shop });
    },
  };
}
