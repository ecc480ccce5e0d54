import { z } from 'zod';
import { BAD_RESPONSE, fail } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { checkBody, expectSameRecord, parseAnswer, readId, writeId } from '../../foundation/api/validate';
import { cleanSearch } from '../../foundation/format/text';
import { getService } from '../services/api';
import { readAmountsDraft, type AmountsDraft } from './amountsDraft';
import { saveAmountsBodySchema, type SaveAmountsBody } from './saveBody';

/** The single service record with its line VAT, as the amounts and completion forms re-read it. */
export const getServiceRecord = getService;

export async function getServiceAmountsDraft(get: ApiGet, id: string): Promise<AmountsDraft> {
  const draft = readAmountsDraft(await get(`/api/service-records/${readId(id)}/workspace`), id);
  if (!draft) fail(BAD_RESPONSE);
  return draft;
}

const saveAnswer = z.object({ publicId: z.string(), status: z.string(), updatedAt: z.string() }).passthrough();
export type SaveAmountsAnswer = z.infer<typeof saveAnswer>;

export async function saveServiceAmounts(write: ApiWrite, id: string, body: SaveAmountsBody): Promise<SaveAmountsAnswer> {
  const path = `/api/service-records/${writeId(id)}/exit-draft`;
  const checked = checkBody(saveAmountsBodySchema, body);
  const answer = parseAnswer(saveAnswer, await write('PUT', path, checked));
  return expectSameRecord(answer, answer.publicId, id);
}

const decimalText = z.string().regex(/^\d{1,12}(?:\.\d{1,6})?$/).nullable();
const unitOrNull = z.enum(['PIECE', 'SET', 'LITER', 'KILOGRAM']).nullable();

export const partSearchItemSchema = z
  .object({
    availableQuantity: decimalText,
    brand: z.string(),
    defaultPriceIncludesVat: z.boolean().nullable().optional(),
    defaultSaleUnitCents: z.number().int().min(0).nullable(),
    defaultVatRateBps: z.number().int().min(0).max(10000).nullable(),
    galleryImageUrl: z.string().nullable(),
    imageUrl: z.string().nullable(),
    kind: z.enum(['CATALOG', 'SHOP_CARD']),
    name: z.string(),
    packageQuantity: decimalText,
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,32}$/),
    shortfallQuantity: decimalText,
    sku: z.string(),
    source: z.enum(['CATALOG', 'SHOP_CARD']),
    stockCode: z.string().nullable(),
    unit: unitOrNull,
  })
  .strict()
  .refine((i) => i.kind === i.source);
export type PartSearchItem = z.infer<typeof partSearchItemSchema>;

export const partSearchSchema = z.object({ items: z.array(partSearchItemSchema), nextCursor: z.string().nullable() }).strict();
export type PartSearchPage = z.infer<typeof partSearchSchema>;

/** The VAT a picked result brings with it, when the shop's line VAT rule gave it one. */
export interface CardVat {
  inclusive: boolean;
  priceCents: number | null;
  rateBps: number;
}

export function cardVatOf(item: PartSearchItem): CardVat | null {
  if (item.defaultPriceIncludesVat === undefined) return null;
  if (item.source === 'CATALOG') return { inclusive: true, priceCents: null, rateBps: 2000 };
  return { inclusive: item.defaultPriceIncludesVat === true, priceCents: item.defaultSaleUnitCents, rateBps: item.defaultVatRateBps ?? 2000 };
}

export interface PartSearchQuery {
  q: string;
  cursor?: string;
  withVat: boolean;
}

export type SearchParts = (query: PartSearchQuery) => Promise<PartSearchPage>;

function searchCursor(cursor: string | undefined): string | undefined {
  if (cursor === undefined) return undefined;
  if (!/^[\x21-\x7e]{1,200}$/.test(cursor)) fail({ kind: 'http', status: null, message: 'İstek geçersiz.' });
  return cursor;
}

export function createPartSearch(get: ApiGet): SearchParts {
  return async ({ q, cursor, withVat }) => {
    const text = cleanSearch(q, 80);
    if (text === '') fail({ kind: 'http', status: null, message: 'İstek geçersiz.' });
    const answer = await get('/api/stock/search', {
      q: text,
      limit: '20',
      purpose: 'commercial',
      includePriceVat: withVat ? 'true' : undefined,
      cursor: searchCursor(cursor),
    });
    return parseAnswer(partSearchSchema, answer);
  };
}
