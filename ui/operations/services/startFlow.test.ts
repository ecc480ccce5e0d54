import { describe, expect, it, vi } from 'vitest';
import type { Attachment } from '../../foundation/api/files';
import { ApiProblemError, type Problem } from '../../foundation/api/problem';
import { resendStart, runStart, startedText, stepLines, uploadFailureText, type StartDeps, type Tile } from './startFlow';
import type { StartRequest } from './writes';

const tile = (n: number, stored = false): Tile => ({
  key: `k${n}`,
  file: { token: String(n).repeat(32).slice(0, 32), name: `foto-${n}.jpg`, size: 1000, kind: 'jpeg' },
  attachmentId: stored ? `att-${n}` : null,
  uploading: false,
});
const stored = (token: string): Attachment => ({
  id: `att-${token[0]}`,
  kind: 'BEFORE_SERVICE',
  fileName: 'x.jpg',
  mimeType: 'image/jpeg',
  sizeBytes: 1000,
  createdAt: 't',
  updatedAt: 't',
  serviceRecordId: null,
  vehicleId: 'v1',
});
const boom = (p: Partial<Problem>) => new ApiProblemError({ kind: 'http', status: null, message: 'Hata', ...p } as Problem);
const started = { publicId: 's1', status: 'IN_PROGRESS', vehiclePublicId: 'v1' };

function deps(over: Partial<StartDeps> = {}) {
  const d = {
    checkActive: vi.fn<StartDeps['checkActive']>(async () => []),
    upload: vi.fn<StartDeps['upload']>(async (token) => stored(token)),
    send: vi.fn<StartDeps['send']>(async () => started),
    closed: () => false,
  };
  // Overrides are mocks too, so the calls stay readable whichever one a case replaced.
  return Object.assign(d, over) as typeof d;
}

async function run(tiles: Tile[], d: StartDeps) {
  let last = tiles;
  const outcome = await runStart({ vehiclePublicId: 'v1', currentKm: 1000 }, tiles, d, (t) => (last = t), () => undefined);
  return { outcome, tiles: last };
}

describe('starting a service', () => {
  it('uploads only what is not stored yet, in tile order, then sends the ids in that order', async () => {
    const d = deps();
    const { outcome } = await run([tile(1, true), tile(2), tile(3)], d);
    expect(outcome.kind).toBe('started');
    expect(d.upload.mock.calls.map((c) => c[0][0])).toEqual(['2', '3']);
    expect((d.send.mock.calls[0]![0] as StartRequest).beforeAttachmentIds).toEqual(['att-1', 'att-2', 'att-3']);
  });

  it('keeps the three stored photos when the fourth fails, and next time uploads only the fourth', async () => {
    const d = deps({ upload: vi.fn(async (t: string) => (t[0] === '4' ? Promise.reject(boom({ kind: 'network' })) : stored(t))) });
    const first = await run([tile(1), tile(2), tile(3), tile(4)], d);
    expect(first.outcome).toMatchObject({ kind: 'failed', message: expect.stringContaining('Fotoğraf için yanıt alınamadı') });
    expect(first.tiles.map((t) => t.attachmentId)).toEqual(['att-1', 'att-2', 'att-3', null]);
    expect(d.send).not.toHaveBeenCalled();
    const d2 = deps();
    await run(first.tiles, d2);
    expect(d2.upload.mock.calls.map((c) => c[0][0])).toEqual(['4']);
  });

  it.each([
    ['offline', { kind: 'offline' as const }, 'Fotoğraf gönderilemedi: Bağlantı yok. Servis başlatılmadı. Aynı fotoğrafla yeniden deneyebilirsiniz.', true],
    ['rate limited', { status: 429 }, 'Çok fazla yükleme yapıldı. Biraz sonra yeniden deneyin. Servis başlatılmadı.', true],
    ['refused', { status: 415, detail: 'Dosya türü desteklenmiyor' }, 'Fotoğraf yüklenemedi: Dosya türü desteklenmiyor. Servis başlatılmadı. Fotoğrafı yeniden seçin.', false],
  ])('an upload failure (%s) says so and keeps the photo only when it may be retried', async (_n, p, message, kept) => {
    const d = deps({ upload: vi.fn(async () => Promise.reject(boom(p))) });
    const { outcome, tiles } = await run([tile(1)], d);
    expect(outcome).toEqual({ kind: 'failed', message, recheck: false });
    expect(tiles.length).toBe(kept ? 1 : 0);
    expect(uploadFailureText({ kind: 'http', status: null, message: 'Hata', ...p } as Problem)).toBe(message);
  });

  it('stops before uploading when the vehicle has an open service or the check fails', async () => {
    const open = deps({ checkActive: vi.fn(async () => [{ alreadyHasQuote: false, publicId: 's0', serviceNumber: null, serviceType: null, startedAt: null }]) });
    expect((await run([tile(1)], open)).outcome).toEqual({ kind: 'failed', message: 'Bu araç için açık servis var. Servis başlatılmadı.', recheck: true });
    const broken = deps({ checkActive: vi.fn(async () => Promise.reject(boom({ kind: 'network' }))) });
    expect((await run([tile(1)], broken)).outcome).toMatchObject({ message: 'Aracın açık servisleri okunamadı. Servis başlatılmadı.' });
    expect(open.upload).not.toHaveBeenCalled();
    const expired = deps({ checkActive: vi.fn(async () => Promise.reject(boom({ kind: 'unauthorized', status: 401 }))) });
    await expect(run([tile(1)], expired)).rejects.toBeInstanceOf(ApiProblemError);
  });

  it('drops the stored photos when the service no longer finds them, keeping the ones never sent', async () => {
    const d = deps({ send: vi.fn(async () => Promise.reject(boom({ status: 400, detail: 'Servis öncesi fotoğraflar bulunamadı.' }))) });
    const { outcome, tiles } = await run([tile(1, true)], d);
    expect(outcome).toMatchObject({ message: 'Fotoğraflar servise bağlanamadı: Servis öncesi fotoğraflar bulunamadı. Servis başlatılmadı. Fotoğrafları yeniden seçin.' });
    expect(tiles).toEqual([]);
  });

  it.each([
    ['no answer after uploading', [tile(1)], { status: 502 }, { kind: 'unknown', message: 'Fotoğraflar yüklendi. Servis için yanıt alınamadı; başlatılmış olabilir.' }],
    ['an open service found by the service', [tile(1, true)], { status: 409, code: 'ACTIVE_SERVICE_EXISTS', detail: 'Açık servis var' }, { kind: 'failed', recheck: true, message: 'Servis başlatılamadı: Açık servis var.' }],
  ])('a start failure: %s', async (_n, tiles, p, expected) => {
    const d = deps({ send: vi.fn(async () => Promise.reject(boom(p))) });
    expect((await run(tiles, d)).outcome).toMatchObject(expected);
  });

  it('resends the kept request unchanged and reads its failures', async () => {
    const d = deps({ send: vi.fn(async () => Promise.reject(boom({ kind: 'network' }))) });
    const first = await run([tile(1, true)], d);
    expect(first.outcome.kind).toBe('unknown');
    const request = (first.outcome as { request: StartRequest }).request;
    const again = deps({ send: vi.fn(async () => started) });
    expect((await resendStart(request, again)).kind).toBe('started');
    expect(again.send).toHaveBeenCalledWith(request);
    expect(again.checkActive).not.toHaveBeenCalled();
    expect(again.upload).not.toHaveBeenCalled();
    const cases: [Partial<Problem>, string][] = [
      [{ kind: 'network' }, 'Servis için yine yanıt alınamadı; başlatılmış olabilir.'],
      [{ kind: 'offline' }, 'Yeniden gönderilemedi: Bağlantı yok. Önceki deneme servisi başlatmış olabilir; Servisler listesini kontrol edin.'],
      [{ status: 422, detail: 'Kilometre düşük' }, 'Yeniden gönderim kabul edilmedi: Kilometre düşük. Önceki deneme servisi başlatmış olabilir; Servisler listesini kontrol edin.'],
    ];
    for (const [p, message] of cases) {
      expect(await resendStart(request, { send: async () => Promise.reject(boom(p)) })).toMatchObject({ kind: 'unknown', message, request });
    }
  });

  it('stops when the form closed during the uploads', async () => {
    let closed = false;
    const d = deps({ upload: vi.fn(async (t: string) => ((closed = true), stored(t))), closed: () => closed });
    expect((await run([tile(1), tile(2)], d)).outcome).toMatchObject({ message: 'Form kapandı. Servis başlatılmadı.' });
    expect(d.upload).toHaveBeenCalledTimes(1);
    expect(d.send).not.toHaveBeenCalled();
  });
});

describe('start steps', () => {
  it.each([
    [{ step: 'check' } as const, 2, 'now:Açık servisler kontrol ediliyor next:Fotoğraf yükleniyor: 1/2 next:Servis başlatılacak'],
    [{ step: 'upload', index: 2, total: 2 } as const, 1, 'done:Açık servisler kontrol edildi now:Fotoğraf yükleniyor: 2/2 next:Servis başlatılacak'],
    [{ step: 'start' } as const, 0, 'done:Açık servisler kontrol edildi now:Servis başlatılıyor'],
  ])('%o', (phase, photos, expected) => {
    expect(stepLines(phase, photos).map((l) => `${l.state}:${l.text}`).join(' ')).toBe(expected);
  });
});

describe('the started toast', () => {
  it.each([
    [false, 'Servis başlatıldı: 34 ABC 123'],
    [true, 'Servis başlatıldı ve bakıma bağlandı: 34 ABC 123'],
  ])('linked to a period: %s', (linked, text) => expect(startedText('34 ABC 123', linked)).toBe(text));
});
