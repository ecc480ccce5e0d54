import { describe, expect, it } from 'vitest';
import { mapFileError, mapReadError, mapWriteError } from './mapping';

const BAD = 'Sunucu yanıtı beklenen biçimde değil.';

describe('read mapping', () => {
  it.each([
    ['not a record', 'boom', { kind: 'http', status: null, message: BAD }],
    ['unauthorized whatever the host said', { kind: 'unauthorized', message: 'x' }, { kind: 'unauthorized', status: 401, message: 'Oturum süresi doldu. Yeniden giriş yapın.' }],
    ['network', { kind: 'network', message: 'Ağ isteği tamamlanamadı.' }, { kind: 'network', status: null, message: 'Ağ isteği tamamlanamadı' }],
    ['http 401', { kind: 'http', status: 401, message: 'Oturum geçerli değil.' }, { kind: 'unauthorized', status: 401, message: 'Oturum geçerli değil.' }],
    ['http 403 keeps code', { kind: 'http', status: 403, message: 'Bu işlem için yetkiniz yok.', code: 'NO' }, { kind: 'forbidden', status: 403, message: 'Bu işlem için yetkiniz yok.', code: 'NO' }],
    ['http 404', { kind: 'http', status: 404, message: 'Kayıt bulunamadı.' }, { kind: 'http', status: 404, message: 'Kayıt bulunamadı.' }],
    ['http without integer status', { kind: 'http', status: 4.5, message: 'm' }, { kind: 'http', status: null, message: 'm' }],
    ['policy refusal', { kind: 'invalidRequest', message: 'İstek geçersiz.' }, { kind: 'http', status: null, message: 'İstek geçersiz.' }],
    ['empty message', { kind: 'http', status: 500, message: '' }, { kind: 'http', status: 500, message: BAD }],
    ['read form drops detail', { kind: 'http', status: 409, message: 'm', detail: 'd' }, { kind: 'http', status: 409, message: 'm' }],
  ])('%s', (_name, input, expected) => {
    expect(mapReadError(input)).toEqual(expected);
  });
});

const card = { publicId: 'c1', name: 'Fren balatası', brand: '', sku: null };
const conflict = (over: Record<string, unknown>) => ({
  kind: 'http',
  status: 409,
  message: 'Kayıt değişmiş ya da başka bir kayıtla çakışıyor.',
  code: 'STOCK_CARD_SKU_DUPLICATE',
  detail: 'Bu SKU kullanılıyor.',
  card,
  ...over,
});

describe('write mapping', () => {
  it('keeps a badResponse sentence of the host', () => {
    expect(mapWriteError({ kind: 'badResponse', message: 'Oturum yenilenemedi.' })).toEqual({
      kind: 'badResponse',
      status: null,
      message: 'Oturum yenilenemedi.',
    });
  });

  it('attaches detail and a cleaned card on a card conflict', () => {
    expect(mapWriteError(conflict({}))).toMatchObject({
      detail: 'Bu SKU kullanılıyor.',
      card: { publicId: 'c1', name: 'Fren balatası', brand: null, sku: null },
    });
  });

  it.each([
    ['card name of 201 characters', conflict({ card: { ...card, name: 'a'.repeat(201) } }), { card: false, detail: true }],
    ['card with hidden character', conflict({ card: { ...card, brand: 'x\u200by' } }), { card: false, detail: true }],
    ['card on a code outside the list', conflict({ code: 'OTHER' }), { card: false, detail: true }],
    ['detail of 301 characters', conflict({ detail: 'a'.repeat(301) }), { card: true, detail: false }],
    ['detail with U+200B', conflict({ detail: 'a\u200b' }), { card: true, detail: false }],
    ['detail on a 404', conflict({ status: 404 }), { card: false, detail: false }],
    ['detail on 422', conflict({ status: 422 }), { card: false, detail: true }],
  ])('%s', (_name, input, has) => {
    const p = mapWriteError(input);
    expect(p.message).toBe('Kayıt değişmiş ya da başka bir kayıtla çakışıyor.');
    expect('card' in p).toBe(has.card);
    expect('detail' in p).toBe(has.detail);
  });

  it('maps a write 401 to unauthorized and 403 to forbidden', () => {
    expect(mapWriteError({ kind: 'http', status: 401, message: 'Oturum geçerli değil.' }).kind).toBe('unauthorized');
    expect(mapWriteError({ kind: 'http', status: 403, message: 'Bu işlem için yetkiniz yok.' }).kind).toBe('forbidden');
  });
});

describe('file-command mapping', () => {
  it.each([
    [{ kind: 'file', code: 'tooLarge', message: 'Dosya çok büyük.' }, { kind: 'http', status: null, message: 'Dosya çok büyük.', code: 'tooLarge' }],
    [{ kind: 'file', code: 'bad-code', message: '' }, { kind: 'http', status: null, message: 'İstek geçersiz.' }],
    [{ kind: 'network', message: 'x' }, { kind: 'network', status: null, message: 'Ağ isteği tamamlanamadı' }],
  ])('%j', (input, expected) => {
    expect(mapFileError(input)).toEqual(expected);
  });
});
