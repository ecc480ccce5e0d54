import { describe, expect, it, vi } from 'vitest';
import type { Problem } from '../../foundation/api/problem';
import type { ApiWrite } from '../../foundation/api/request';
import type { Customer } from '../../records/customers/api';
import { checkPartJob, partJobFailureText, partJobResendText, partTypeSuggestions, senderChoices } from './partJobRules';
import { buildPartJobRequest, sendPartJobRequest } from './writes';

const customer = (n: number, p: Partial<Customer> = {}): Customer => ({
  publicId: `c${n}`,
  customerType: 'CORPORATE',
  displayName: `Firma ${n}`,
  fullName: null,
  institutionName: `Firma ${n}`,
  phone: null,
  ...p,
});

describe('part job', () => {
  it('offers only corporate, non-archived senders, at most twenty, and says when the list is cut', () => {
    const read = [customer(1), customer(2, { customerType: 'INDIVIDUAL' }), customer(3, { isArchived: true }), customer(4, { taxIdentityNumber: '1234567890' })];
    expect(senderChoices(read, '').shown.map((c) => c.publicId)).toEqual(['c1', 'c4']);
    expect(senderChoices(read, '456').shown.map((c) => c.publicId)).toEqual(['c4']);
    expect(senderChoices(read, 'yok')).toMatchObject({ shown: [], empty: 'Kurumsal müşteri bulunamadı.', truncated: null });
    const many = Array.from({ length: 25 }, (_, i) => customer(i));
    expect(senderChoices(many, '')).toMatchObject({ truncated: 'Liste kısaltıldı: işletmeyi adıyla arayın.' });
    expect(senderChoices(many, '').shown).toHaveLength(20);
    const full = Array.from({ length: 100 }, (_, i) => customer(i, { customerType: 'INDIVIDUAL' }));
    expect(senderChoices(full, '').empty).toBe('İlk 100 kayıtta uygun kurumsal müşteri yok. İşletmenin adını yazarak arayın.');
  });

  it('suggests recent part types trimmed, once per Turkish lower case, holding the typed text', () => {
    expect(partTypeSuggestions([' Turbo ', 'TURBO', 'Şanzıman', 'İnjektör', ''], '')).toEqual(['Turbo', 'Şanzıman', 'İnjektör']);
    expect(partTypeSuggestions(['Şanzıman', 'İnjektör'], 'şan')).toEqual(['Şanzıman']);
    expect(partTypeSuggestions(['İnjektör'], 'inj')).toEqual(['İnjektör']);
  });

  const fields = { customerPublicId: 'c1', partType: 'Turbo', broughtByName: 'Ali', phone: '', description: '' };
  it.each([
    ['0532 000 11 01', '+905320001101', undefined],
    ['(532) 000-11.01', '+905320001101', undefined],
    ['905320001101', '+905320001101', undefined],
    ['+4915112345678', '+4915112345678', undefined],
    ['0532', undefined, 'Geçerli bir telefon numarası girin.'],
    ['+0123456789', undefined, 'Geçerli bir telefon numarası girin.'],
  ])('reads the bringer phone %s', (typed, phone, error) => {
    const r = checkPartJob({ ...fields, phone: typed });
    expect(r.phone).toBe(phone);
    expect(r.errors.phone).toBe(error);
  });

  it('refuses missing and long fields', () => {
    expect(checkPartJob({ customerPublicId: null, partType: ' ', broughtByName: 'x'.repeat(121), phone: '', description: 'x'.repeat(2001) }).errors).toEqual({
      customer: 'Gönderen işletmeyi seçin.',
      partType: 'Parça türünü yazın.',
      broughtByName: 'Getiren kişi en fazla 120 karakter olabilir.',
      description: 'Açıklama en fazla 2000 karakter olabilir.',
    });
  });

  it('builds a request with its own id and checks the answer names the sender', async () => {
    const request = buildPartJobRequest({ customerPublicId: 'c1', partType: ' Turbo ', broughtByName: ' Ali ', broughtByPhone: '+905320001101' });
    expect(request).toMatchObject({ partType: 'Turbo', broughtByName: 'Ali', broughtByPhone: '+905320001101' });
    expect(request.clientRequestId).toMatch(/^dsp-/);
    expect(() => buildPartJobRequest({ customerPublicId: 'c1', partType: 'T', broughtByName: 'A', clientRequestId: 'x' } as never)).toThrow();
    const answer = { publicId: 's9', status: 'IN_PROGRESS', recordKind: 'PART_JOB', partType: 'Turbo', customer: { publicId: 'c1' }, replayed: true };
    const write = vi.fn<ApiWrite>(async () => answer);
    expect((await sendPartJobRequest(write, request)).replayed).toBe(true);
    await expect(sendPartJobRequest(vi.fn<ApiWrite>(async () => ({ ...answer, customer: { publicId: 'c2' } })), request)).rejects.toThrow();
  });

  const http = (p: Partial<Problem>): Problem => ({ kind: 'http', status: 400, message: 'Hata', ...p });
  it.each([
    [http({ status: 502 }), 'unknown', 'Parça işi için yanıt alınamadı; açılmış olabilir.', true],
    [http({ status: 404 }), 'off', 'Parça işi açılamadı: Parça işi özelliği şu anda kapalı.', false],
    [http({ status: 404 }), 'on', 'Parça işi açılamadı: Seçilen işletme artık kayıtlı değil. Başka bir işletme seçin.', false],
    [http({ status: 404 }), 'unknown', 'Parça işi açılamadı: Parça işi özelliği kapalı ya da seçilen işletme artık kayıtlı değil. Formu kapatıp Servisler ekranını yenileyin.', false],
    [http({ status: 409, code: 'PART_JOB_CLIENT_REQUEST_MISMATCH', detail: 'İstek uyuşmuyor' }), 'on', 'Parça işi açılamadı: İstek uyuşmuyor. Formu kapatıp yeniden açın.', false],
  ] as const)('reads a failure %#', (p, feature, text, unknown) => {
    expect(partJobFailureText(p, feature)).toEqual({ text, unknown });
  });

  it('reads a failed resend', () => {
    expect(partJobResendText({ kind: 'offline', status: null, message: 'x' })).toBe(
      'Yeniden gönderilemedi: Bağlantı yok. Önceki deneme parça işini açmış olabilir; sonucu görmek için bu formdan yeniden gönderin.',
    );
    expect(partJobResendText({ kind: 'network', status: null, message: 'x' })).toBe('Parça işi için yine yanıt alınamadı; açılmış olabilir.');
  });
});
