import { describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import type { HostBridge } from '../bridge/bridge';
import { composeWriteMessage, isNoAnswer, isRetryableTransport, isRetryableWithRateLimit } from './outcome';
import { ApiProblemError, type Problem } from './problem';
import { createApiGet, createApiWrite } from './request';
import { parseAnswer } from './validate';
import { isRequestId, newRequestId } from './requestId';

function bridge(answer: (name: string, args: Record<string, unknown>) => unknown): HostBridge & { invoke: ReturnType<typeof vi.fn> } {
  return { version: '0.3.0', invoke: vi.fn(async (name, args) => answer(name, args)) };
}

async function problemOf(p: Promise<unknown>): Promise<Problem> {
  const e = await p.then(() => null, (x: unknown) => x);
  expect(e).toBeInstanceOf(ApiProblemError);
  return (e as ApiProblemError).problem;
}

describe('apiGet', () => {
  it('sends non-empty query values in order, "0" and "false" included', async () => {
    const b = bridge(() => ({ status: 200, body: '[]' }));
    await createApiGet(b, () => true)('/api/customers', { search: '', limit: '0', a: undefined, includeVehicles: 'false' });
    expect(b.invoke).toHaveBeenCalledWith('api_get', { path: '/api/customers', query: [['limit', '0'], ['includeVehicles', 'false']] });
  });

  it.each([
    ['a body that is not JSON', { status: 200, body: '<html>' }],
    ['a missing body', { status: 200 }],
    ['a string status', { status: '200', body: '{}' }],
  ])('answers %s as a bad response', async (_n, answer) => {
    const p = await problemOf(createApiGet(bridge(() => answer), () => true)('/api/x'));
    expect(p).toEqual({ kind: 'badResponse', status: null, message: 'Sunucu yanıtı beklenen biçimde değil.' });
  });

  it('sends nothing while offline', async () => {
    const b = bridge(() => ({ status: 200, body: '{}' }));
    expect(await problemOf(createApiGet(b, () => false)('/api/x'))).toEqual({ kind: 'offline', status: null, message: 'Çevrimdışı' });
    expect(await problemOf(createApiWrite(b, () => false)('POST', '/api/x', {}))).toMatchObject({ kind: 'offline' });
    expect(b.invoke).not.toHaveBeenCalled();
  });

  it('maps a host rejection', async () => {
    const b = bridge(() => {
      throw { kind: 'http', status: 403, message: 'Bu işlem için yetkiniz yok.' };
    });
    expect((await problemOf(createApiGet(b, () => true)('/api/x'))).kind).toBe('forbidden');
  });
});

describe('apiWrite', () => {
  it.each([[[]], [null], [new Date()], ['x']])('refuses the body %j before sending', async (body) => {
    const b = bridge(() => ({ status: 200, body: '{}' }));
    const p = await problemOf(createApiWrite(b, () => true)('POST', '/api/x', body as never));
    expect(p).toEqual({ kind: 'http', status: null, message: 'İstek geçersiz.' });
    expect(b.invoke).not.toHaveBeenCalled();
  });
});

describe('answer validation', () => {
  it('refuses an extra key rather than passing part of a record', () => {
    const schema = z.object({ accessToken: z.string() }).strict();
    const e = (() => {
      try {
        parseAnswer(schema, { accessToken: 'a', refreshToken: 'r' });
      } catch (x) {
        return x as ApiProblemError;
      }
    })();
    expect(e?.problem.kind).toBe('badResponse');
    expect(e?.cause).toBeInstanceOf(z.ZodError);
  });
});

describe('outcome classes and message composition', () => {
  const p = (kind: Problem['kind'], status: number | null, extra: Partial<Problem> = {}): Problem => ({ kind, status, message: 'Sunucu şu anda yanıt veremiyor', ...extra });
  it.each([
    // problem, noAnswer, retryable, retryableWithRateLimit
    [p('network', null), true, true, true],
    [p('badResponse', null), true, true, true],
    [p('http', 503), true, true, true],
    [p('http', 408), false, true, true],
    [p('http', 302), false, true, true],
    [p('http', 429), false, false, true],
    [p('offline', null), false, false, true],
    [p('http', null, { code: 'busy' }), false, false, true],
    [p('http', 409), false, false, false],
    [p('forbidden', 403), false, false, false],
  ])('%j', (problem, noAnswer, retry, retryRate) => {
    expect([isNoAnswer(problem), isRetryableTransport(problem), isRetryableWithRateLimit(problem)]).toEqual([noAnswer, retry, retryRate]);
  });

  it.each([
    [p('offline', null), 'Bağlantı yok. Kayıt gönderilmedi.'],
    [p('http', 409, { code: 'STOCK_CARD_SHORT_CODE_TAKEN', detail: 'x' }), 'Bu stok kodu başka bir kartta kullanılıyor.'],
    [p('http', 502), 'Sunucu şu anda yanıt veremiyor. Kayıt yapılmış olabilir; listeyi kontrol edin, gerekirse yeniden deneyin.'],
    [p('http', 409, { detail: 'Tahsilat dağıtılmış', code: 'COLLECTION_ALLOCATED_PAYMENT' }), 'Tahsilat dağıtılmış. Müşteriler ekranında müşterinin Cari hesap bölümünden değiştirin.'],
    [p('http', 422, { detail: 'Plaka geçersiz.' }), 'Plaka geçersiz.'],
    [p('forbidden', 403, { message: 'Bu işlem için yetkiniz yok' }), 'Bu işlem için yetkiniz yok.'],
  ])('composes %j', (problem, sentence) => {
    expect(composeWriteMessage(problem)).toBe(sentence);
  });
});

describe('client request ids', () => {
  it('are fresh lower-case UUIDs with the operation prefix', () => {
    const a = newRequestId('customerCreate');
    expect(a).toMatch(/^dsc-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(isRequestId(a, 'customerCreate')).toBe(true);
    expect(isRequestId(newRequestId(), 'plain')).toBe(true);
    expect(newRequestId('quoteCreate')).not.toBe(newRequestId('quoteCreate'));
  });
});
