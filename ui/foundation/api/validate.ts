import type { z } from 'zod';
import { cleanSearch } from '../format/text';
import { ApiProblemError, BAD_ID, BAD_RESPONSE, fail, REQUEST_REFUSED } from './problem';

const PUBLIC_ID = /^[A-Za-z0-9_-]{1,64}$/;
const CURSOR = /^[A-Za-z0-9_-]{1,200}$/;

export function isPublicId(v: unknown): v is string {
  return typeof v === 'string' && PUBLIC_ID.test(v);
}

/** An id going into a read path; refused before anything is sent. */
export function readId(id: unknown): string {
  if (!isPublicId(id)) fail(BAD_ID);
  return id;
}

/** An id going into a write path. */
export function writeId(id: unknown): string {
  if (!isPublicId(id)) fail(REQUEST_REFUSED);
  return id;
}

/** The answer is typed only once it passed its description; the zod error stays as the cause. */
export function parseAnswer<S extends z.ZodTypeAny>(schema: S, value: unknown): z.output<S> {
  const result = schema.safeParse(value);
  if (!result.success) throw new ApiProblemError({ ...BAD_RESPONSE }, { cause: result.error });
  return result.data;
}

/** A write body is sent only when it passes its description; a refusal never says which rule. */
export function checkBody<S extends z.ZodTypeAny>(schema: S, body: unknown): z.output<S> {
  const result = schema.safeParse(body);
  if (!result.success) throw new ApiProblemError({ ...REQUEST_REFUSED }, { cause: result.error });
  return result.data;
}

export function limitParam(value: number | undefined, max = 100): string | undefined {
  if (value === undefined) return undefined;
  if (!Number.isInteger(value) || value < 1 || value > max) fail(REQUEST_REFUSED);
  return String(value);
}

export function offsetParam(value: number | undefined, max = 100_000): string | undefined {
  if (value === undefined) return undefined;
  if (!Number.isInteger(value) || value < 0 || value > max) fail(REQUEST_REFUSED);
  return String(value);
}

export function cursorParam(value: string | undefined): string | undefined {
  if (value === undefined || value === '') return undefined;
  if (!CURSOR.test(value)) fail(REQUEST_REFUSED);
  return value;
}

export function searchParam(value: string | undefined, max = 80): string | undefined {
  if (value === undefined) return undefined;
  return cleanSearch(value, max) || undefined;
}

/** A sort outside the operation's list is left out silently rather than refused. */
export function sortParams<K extends string>(
  allowed: readonly K[],
  sortBy: string | undefined,
  sortOrder: string | undefined,
): { sortBy?: string; sortOrder?: string } {
  if (!sortBy || !(allowed as readonly string[]).includes(sortBy)) return {};
  if (sortOrder !== 'asc' && sortOrder !== 'desc') return {};
  return { sortBy, sortOrder };
}

export function flagParam(value: boolean | undefined): string | undefined {
  return value ? 'true' : undefined;
}

export function enumParam<T extends string>(allowed: readonly T[], value: string | undefined): string | undefined {
  if (value === undefined || value === '') return undefined;
  if (!(allowed as readonly string[]).includes(value)) fail(REQUEST_REFUSED);
  return value;
}

/** A write's answer must name the record written; anything else is not the answer we asked for. */
export function expectSameRecord<T>(answer: T, actual: unknown, expected: unknown): T {
  if (actual !== expected) fail(BAD_RESPONSE);
  return answer;
}
