import { hasUnsafeCharacters } from '../format/text';
import {
  BAD_RESPONSE_TEXT,
  type ConflictCard,
  isRecord,
  NETWORK,
  type Problem,
} from './problem';

const EXPIRED_TEXT = 'Oturum süresi doldu. Yeniden giriş yapın.';

const CARD_CODES = new Set([
  'STOCK_CARD_SHORT_CODE_TAKEN',
  'STOCK_CARD_BARCODE_TAKEN',
  'STOCK_CARD_SKU_DUPLICATE',
  'STOCK_CARD_SIMILAR_WARNING',
  'VEHICLE_PREVIOUSLY_REGISTERED',
]);

function hostMessage(e: Record<string, unknown>): string {
  return typeof e.message === 'string' && e.message !== '' ? e.message : BAD_RESPONSE_TEXT;
}

function withCode(p: Problem, e: Record<string, unknown>): Problem {
  return typeof e.code === 'string' && e.code !== '' ? { ...p, code: e.code } : p;
}

/** A host rejection of `api_get` as the UI's problem record. */
export function mapReadError(e: unknown): Problem {
  if (!isRecord(e)) return { kind: 'http', status: null, message: BAD_RESPONSE_TEXT };
  if (e.kind === 'unauthorized') return { kind: 'unauthorized', status: 401, message: EXPIRED_TEXT };
  if (e.kind === 'network') return { ...NETWORK };
  const message = hostMessage(e);
  if (e.kind === 'http' && Number.isInteger(e.status)) {
    const status = e.status as number;
    if (status === 401) return { kind: 'unauthorized', status: 401, message };
    if (status === 403) return withCode({ kind: 'forbidden', status: 403, message }, e);
    return withCode({ kind: 'http', status, message }, e);
  }
  return { kind: 'http', status: null, message };
}

function safeShortText(v: unknown, max: number): string | null {
  if (typeof v !== 'string') return null;
  const t = v.trim();
  if (t === '' || t.length > max || hasUnsafeCharacters(t)) return null;
  return t;
}

function optionalCardText(v: unknown): { ok: boolean; value: string | null } {
  if (v === null || v === undefined || v === '') return { ok: true, value: null };
  if (typeof v === 'string' && v.trim() === '') return { ok: true, value: null };
  const t = safeShortText(v, 200);
  return t === null ? { ok: false, value: null } : { ok: true, value: t };
}

function readCard(v: unknown): ConflictCard | null {
  if (!isRecord(v)) return null;
  const publicId = safeShortText(v.publicId, 200);
  const name = safeShortText(v.name, 200);
  const brand = optionalCardText(v.brand);
  const sku = optionalCardText(v.sku);
  if (publicId === null || name === null || !brand.ok || !sku.ok) return null;
  return { publicId, name, brand: brand.value, sku: sku.value };
}

/** A host rejection of `api_write`: the read mapping plus the service's own sentence and card. */
export function mapWriteError(e: unknown): Problem {
  if (isRecord(e) && e.kind === 'badResponse' && typeof e.message === 'string' && e.message !== '') {
    return { kind: 'badResponse', status: null, message: e.message };
  }
  const p = mapReadError(e);
  if (!isRecord(e) || p.kind !== 'http' || (p.status !== 400 && p.status !== 409 && p.status !== 422)) {
    return p;
  }
  const detail = safeShortText(e.detail, 300);
  if (detail !== null) p.detail = detail;
  if (p.status === 409 && p.code !== undefined && CARD_CODES.has(p.code)) {
    const card = readCard(e.card);
    if (card) p.card = card;
  }
  return p;
}

/** A rejection of the file, document and import commands. */
export function mapFileError(e: unknown): Problem {
  if (isRecord(e) && e.kind === 'file') {
    const message = typeof e.message === 'string' && e.message !== '' ? e.message : 'İstek geçersiz.';
    const p: Problem = { kind: 'http', status: null, message };
    if (typeof e.code === 'string' && /^[A-Za-z]{1,40}$/.test(e.code)) p.code = e.code;
    return p;
  }
  return mapWriteError(e);
}
