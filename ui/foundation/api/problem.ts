export type ProblemKind = 'unauthorized' | 'forbidden' | 'http' | 'offline' | 'network' | 'badResponse';

export interface ConflictCard {
  publicId: string;
  name: string;
  brand: string | null;
  sku: string | null;
}

export interface Problem {
  kind: ProblemKind;
  status: number | null;
  message: string;
  code?: string;
  detail?: string;
  card?: ConflictCard;
}

/** The one error screens ever see; the record is its whole payload. */
export class ApiProblemError extends Error {
  readonly problem: Problem;
  constructor(problem: Problem, options?: { cause?: unknown }) {
    super(problem.message, options);
    this.name = 'ApiProblemError';
    this.problem = problem;
  }
}

export const BAD_RESPONSE_TEXT = 'Sunucu yanıtı beklenen biçimde değil.';

export const OFFLINE: Problem = { kind: 'offline', status: null, message: 'Çevrimdışı' };
export const NETWORK: Problem = { kind: 'network', status: null, message: 'Ağ isteği tamamlanamadı' };
export const BAD_RESPONSE: Problem = { kind: 'badResponse', status: null, message: BAD_RESPONSE_TEXT };
export const REQUEST_REFUSED: Problem = { kind: 'http', status: null, message: 'İstek geçersiz.' };
export const BAD_ID: Problem = { kind: 'http', status: null, message: 'Kayıt kimliği geçersiz.' };
export const UNEXPECTED: Problem = { kind: 'http', status: null, message: 'Beklenmeyen bir hata oluştu.' };

export function fail(problem: Problem, cause?: unknown): never {
  throw new ApiProblemError({ ...problem }, cause === undefined ? undefined : { cause });
}

export function isProblemError(e: unknown): e is ApiProblemError {
  return e instanceof ApiProblemError;
}

/**
 * How a screen reads any thrown value: a problem as it is, anything else as the network record
 * (or, for the screens that ask for it, as an unexpected error).
 */
export function problemOf(e: unknown, fallback: Problem = NETWORK): Problem {
  return isProblemError(e) ? e.problem : { ...fallback };
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
