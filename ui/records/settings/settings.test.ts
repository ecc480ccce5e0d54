import { describe, expect, it } from 'vitest';
import { exportSaveFailure, exportStepFailure, fileSize, importError, isSubHeading, percentError, rulesPatch, shopErrors, shopPatch, splitLegal } from './settingsRules';

describe('shop page', () => {
  const stored = { name: 'Kuzey Oto Servis', phone: '+902122850011' };
  it.each([
    ['nothing changed', { name: 'Kuzey Oto Servis', phone: '+90 212 285 00 11' }, {}],
    ['a cleared phone is sent as null', { name: 'Kuzey Oto Servis', phone: '' }, { phone: null }],
    ['the same number typed otherwise sends nothing', { name: 'Kuzey Oto Servis', phone: '0212 285 0011' }, {}],
    ['a new trimmed name', { name: '  Kuzey Oto  ', phone: '+90 212 285 00 11' }, { name: 'Kuzey Oto' }],
    ['a new phone', { name: 'Kuzey Oto Servis', phone: '216 000 11 00' }, { phone: '+902160001100' }],
  ])('%s', (_n, v, out) => expect(shopPatch(stored, '+90 212 285 00 11', v)).toEqual(out));

  it('checks the name and phone', () => {
    expect(shopErrors({ name: ' ', phone: '' })).toEqual({ name: 'İşletme adı zorunludur.' });
    expect(shopErrors({ name: 'x'.repeat(121), phone: '12' })).toEqual({ name: 'İşletme adı en fazla 120 karakter olabilir.', phone: 'Geçerli bir telefon numarası girin.' });
  });
});

describe('rules page', () => {
  it.each([
    ['100', 15, undefined],
    ['0', 15, undefined],
    ['101', 15, 'x'],
    ['-1', 15, 'x'],
    ['1000', 15, 'x'],
    ['', undefined, undefined],
    ['', 15, 'x'],
    ['5,5', 15, 'x'],
  ])('percent %s (stored %s)', (text, stored, err) => expect(percentError(text, stored) === undefined).toBe(err === undefined));

  it('sends only changed values and switches', () => {
    const stored = { costEntryRequired: false, requiredFields: { bodyType: false, fuel: true, transmission: false, variant: false, year: false } };
    const v = { costEntryRequired: true, percent: '', requiredFields: { ...stored.requiredFields, year: true } };
    expect(rulesPatch(stored, v)).toEqual({ costEntryRequired: true, requiredFields: { year: true } });
    expect(rulesPatch({ ...stored, defaultProfitPercent: 15 }, { ...v, costEntryRequired: false, requiredFields: stored.requiredFields, percent: '20' })).toEqual({ defaultProfitPercent: 20 });
  });
});

describe('export and import', () => {
  const http = (status: number | null, code?: string) => ({ kind: 'http' as const, status, message: 'x', code });
  it.each([
    [http(429), 'quota'],
    [http(403, 'EXPORT_QUOTA_EXCEEDED'), 'quota'],
    [http(404), 'expired'],
    [http(400), 'expired'],
    [http(500), 'lost'],
    [http(408), 'lost'],
    [{ kind: 'network' as const, status: null, message: 'x' }, 'lost'],
    [http(403), 'failed'],
    [http(null, 'busy'), 'failed'],
    [http(null, 'storageNotSet'), 'failed'],
  ])('a save failure %o ends as %s', (p, end) => expect(exportSaveFailure(p)).toBe(end));

  it('maps step failures to quota or failed', () => {
    expect(exportStepFailure(http(429))).toBe('quota');
    expect(exportStepFailure(http(500))).toBe('failed');
  });

  it.each([
    [512, '512 B'],
    [1536, '1,5 KB'],
    [10_240, '10 KB'],
    [1024 * 1024, '1 MB'],
    [20 * 1024 * 1024, '20 MB'],
    [150 * 1024 * 1024, '150 MB'],
  ])('%d bytes read %s', (n, text) => expect(fileSize(n)).toBe(text));

  it('refuses what the service would refuse, before sending', () => {
    expect(importError([])).toBe('En az bir dosya seçin.');
    expect(importError(Array(11).fill(1))).toBe('En fazla 10 dosya yüklenebilir.');
    expect(importError([21 * 1024 * 1024])).toBe('Dosya en fazla 20 MB olabilir.');
    expect(importError(Array(5).fill(17 * 1024 * 1024))).toBe('Dosyaların toplam boyutu 80 MB sınırını aşıyor.');
    expect(importError(Array(4).fill(20 * 1024 * 1024))).toBeNull();
  });
});

describe('legal texts', () => {
  it('splits the text at its headings and finds sub-headings', () => {
    const text = ['Kullanım Şartları', '1 Ocak 2026', 'Sürüm 3', '', '1. Taraflar', 'Metin.', 'KVKK Aydınlatma Metni', '2 Ocak 2026', 'Sürüm 2', '2. Veriler'].join('\n');
    const { terms, kvkk } = splitLegal(text, 'Kullanım Şartları');
    expect(terms).toEqual({ title: 'Kullanım Şartları', date: '1 Ocak 2026', version: 'Sürüm 3', lines: ['1. Taraflar', 'Metin.'] });
    expect(kvkk.lines).toEqual(['2. Veriler']);
    expect(isSubHeading('12. Başlık')).toBe(true);
    expect(isSubHeading('123. Başlık')).toBe(false);
    expect(isSubHeading(`1. ${'x'.repeat(80)}`)).toBe(false);
  });
});

describe('the sample shop', () => {
  it('answers the settings reads its own descriptions accept', async () => {
    const api = await import('./api');
    const { settingsDemo } = await import('./demo');
    const get = (path: string) => settingsDemo.get!(path, {});
    api.shopSettingsSchema.parse(await get('/api/shop/settings'));
    api.businessRulesSchema.parse(await get('/api/shop/business-rules'));
    const list = await api.listImportRequests(async (p) => get(p));
    expect((await api.getImportRequest(async (p) => get(p), list[0]!.publicId)).files).toHaveLength(2);
  });
});
