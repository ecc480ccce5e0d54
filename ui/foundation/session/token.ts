import { BAD_RESPONSE_TEXT, isRecord } from '../api/problem';

export interface TokenAnswer {
  accessToken: string;
  expiresIn: number;
  user?: unknown;
}

/** Drops every refresh token, at any depth, from what the page keeps. */
function withoutRefreshTokens(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutRefreshTokens);
  if (!isRecord(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value)) {
    if (k === 'refreshToken' || k === 'refresh_token') continue;
    out[k] = withoutRefreshTokens(v);
  }
  return out;
}

/** The host must never hand the page a refresh token; an answer that carries one is refused. */
export function checkTokenAnswer(answer: unknown): TokenAnswer {
  if (!isRecord(answer) || 'refreshToken' in answer || 'refresh_token' in answer) throw BAD_RESPONSE_TEXT;
  const { accessToken, expiresIn } = answer;
  if (typeof accessToken !== 'string' || accessToken === '') throw BAD_RESPONSE_TEXT;
  if (typeof expiresIn !== 'number' || !Number.isFinite(expiresIn) || expiresIn <= 0) throw BAD_RESPONSE_TEXT;
  const result: TokenAnswer = { accessToken, expiresIn };
  if ('user' in answer && answer.user !== undefined) result.user = withoutRefreshTokens(answer.user);
  return result;
}

export interface Claims {
  role: string | null;
  shopId: string | null;
  isMainOwner: boolean;
}

function decodeBase64Url(text: string): string | null {
  if (!/^[A-Za-z0-9_-]+={0,2}$/.test(text)) return null;
  const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
  try {
    const binary = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** Reads, without verifying, the claims that decide who may use the desktop program. */
export function readClaims(token: string): Claims | null {
  const parts = token.split('.');
  if (parts.length !== 3 || parts[1] === '') return null;
  const json = decodeBase64Url(parts[1]!);
  if (json === null) return null;
  let payload: unknown;
  try {
    payload = JSON.parse(json);
  } catch {
    return null;
  }
  if (!isRecord(payload)) return null;
  return {
    role: typeof payload.role === 'string' ? payload.role : null,
    shopId: typeof payload.shopId === 'string' ? payload.shopId : null,
    isMainOwner: payload.isMainOwner === true,
  };
}

export function encodeBase64Url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  bytes.forEach((b) => (binary += String.fromCharCode(b)));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
