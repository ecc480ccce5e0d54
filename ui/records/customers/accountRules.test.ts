import { describe, expect, it } from 'vitest';
import type { AccountEntry, OpenJob } from './account';
import { attemptKey, checkRows, collectionFailure, settleFailure, clearAttempts, collectionErrors, entryRow, joinPages, keepAttempt, keepTypedRows, methodLabel, prefillRows, receivedAtFor, resumeAttempt } from './accountRules';

const job = (id: string, remaining: number): OpenJob => ({
  serviceRecordPublicId: id,
  serviceNumber: `S-${id}`,
  completedAt: '2026-01-01T09:00:00.000Z',
  totalPriceCents: remaining,
  paidAmountCents: 0,
  remainingCents: remaining,
});

describe('allocation rows', () => {
  it.each([
    ['spreads oldest first and leaves nothing', 100_000, [job('a', 30_000), job('b', 90_000)], { a: '300', b: '700' }],
    ['pays every job in full when the amount is larger', 200_000, [job('a', 30_000), job('b', 90_050)], { a: '300', b: '900,50' }],
    ['skips jobs with nothing to take', 5_000, [job('a', 0), job('b', 10_000)], { b: '50' }],
    ['gives nothing without an amount', null, [job('a', 100)], {}],
  ])('%s', (_name, available, jobs, expected) => {
    expect(prefillRows(available, jobs)).toEqual(expected);
  });

  it('stops at 100 jobs with an amount', () => {
    const jobs = Array.from({ length: 120 }, (_, i) => job(`j${i}`, 100));
    expect(Object.keys(prefillRows(1_000_000, jobs))).toHaveLength(100);
  });

  it('checks each row and words the rest for the form', () => {
    const jobs = [job('a', 30_000), job('b', 90_000)];
    const even = checkRows({ a: '300', b: '700' }, jobs, 100_000, 'create');
    expect(even.summary).toBe('Dağıtılan: 1.000,00₺ · Cari alacağı olarak kalacak: 0,00₺');
    expect(even.amounts).toEqual([
      { serviceRecordPublicId: 'a', amountCents: 30_000 },
      { serviceRecordPublicId: 'b', amountCents: 70_000 },
    ]);
    const over = checkRows({ a: '300,01', b: '800' }, jobs, 100_000, 'allocate');
    expect(over.errors.a).toBe('Bu işin kalan borcu 300,00₺; daha fazlası dağıtılamaz.');
    expect(over.listError).toBeNull();
    const tooMuch = checkRows({ a: '300', b: '800' }, jobs, 100_000, 'allocate');
    expect(tooMuch.listError).toBe('Dağıtılan toplam, dağıtılabilecek tutarı aşıyor. Satırları azaltın.');
    expect(tooMuch.summary).toBe('Dağıtılan: 1.100,00₺ · Alacak olarak kalacak: Tutarı 100,00₺ aşıyor');
    expect(checkRows({ a: '1,5,0' }, jobs, null, 'create').errors.a).toBe('Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50');
    expect(checkRows({}, jobs, null, 'create').summary).toBe('Dağıtılan: 0,00₺ · Cari alacağı olarak kalacak: —');
  });

  it('keeps typed texts only for jobs still open', () => {
    expect(keepTypedRows({ a: '5', gone: '7' }, [job('a', 100)])).toEqual({ a: '5' });
  });
});

describe('account rows', () => {
  const collection = (reversedAt: string | null): AccountEntry => ({
    type: 'COLLECTION',
    collection: {
      publicId: 'c1',
      direction: 'IN',
      amountCents: 10_000,
      paymentMethod: 'TRANSFER',
      receivedAt: '2026-03-01T09:00:00.000Z',
      note: null,
      reversedAt,
      allocations: [
        { publicId: 'x', serviceRecordPublicId: 'a', amountCents: 3_000, releasedAt: null, serviceNumber: 'S-1' },
        { publicId: 'y', serviceRecordPublicId: 'b', amountCents: 5_000, releasedAt: '2026-03-02T09:00:00.000Z', serviceNumber: 'S-2' },
      ],
    },
  });

  it('counts credit from unreleased allocations, none once reversed', () => {
    expect(entryRow(collection(null))).toMatchObject({ credit: 7_000, reversed: false });
    expect(entryRow(collection('2026-03-03T09:00:00.000Z'))).toMatchObject({ credit: 0, reversed: true });
  });

  it('titles a job by plate, else part type, else a dash, and dates it by completion first', () => {
    const base = { publicId: 'j', serviceNumber: 'S-9', status: 'IN_PROGRESS', startedAt: '2026-01-01T00:00:00.000Z', completedAt: null, totalPriceCents: 1, paidAmountCents: 0, remainingCents: 1 };
    expect(entryRow({ type: 'JOB', job: { ...base, vehicle: { publicId: 'v', plateNumber: '34ABC12' }, partType: 'Turbo' } })).toMatchObject({ title: '34ABC12', partJob: false, inProgress: true, date: base.startedAt });
    expect(entryRow({ type: 'JOB', job: { ...base, vehicle: null, partType: 'Turbo' } })).toMatchObject({ title: 'Turbo', partJob: true });
    expect(entryRow({ type: 'JOB', job: { ...base, vehicle: null, partType: null, completedAt: '2026-02-01T00:00:00.000Z' } })).toMatchObject({ title: '—', date: '2026-02-01T00:00:00.000Z' });
  });

  it('joins pages without repeating an entry and keeps the latest summary', () => {
    const summary = (n: number) => ({ totalChargedCents: n, totalPaidCents: 0, unallocatedCreditCents: 0, balanceCents: n, outstandingJobCount: 0 });
    const joined = joinPages([
      { summary: summary(1), entries: [collection(null)], nextCursor: 'n1' },
      { summary: summary(2), entries: [collection(null)], nextCursor: null },
    ]);
    expect(joined.rows).toHaveLength(1);
    expect(joined.summary?.totalChargedCents).toBe(2);
    expect(joined.nextCursor).toBeNull();
  });

  it('labels methods, an unknown one as a collection', () => {
    expect(['CASH', 'CARD', 'TRANSFER', 'CHEQUE'].map(methodLabel)).toEqual(['Nakit', 'Kredi Kartı', 'IBAN', 'Tahsilat']);
  });
});

describe('collection form', () => {
  const now = new Date(2026, 2, 10, 15, 30);
  it.each([
    [{ amount: '' }, 'amount', 'Tahsil edilen tutarı girin.'],
    [{ amount: '12,345' }, 'amount', 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50'],
    [{ amount: '0' }, 'amount', 'Tutar en az ₺0,01 olmalıdır.'],
    [{ amount: '21.474.836,48' }, 'amount', 'Tutar en fazla 21.474.836,47₺ olabilir.'],
    [{ method: null }, 'method', 'Ödeme yöntemi seçin.'],
    [{ day: '' }, 'day', 'Tahsilat tarihini seçin.'],
    [{ day: '2026-02-30' }, 'day', 'Geçerli bir tarih girin.'],
    [{ day: '2026-03-11' }, 'day', 'Tahsilat tarihi gelecekte olamaz.'],
    [{ note: 'x'.repeat(501) }, 'note', 'Not en fazla 500 karakter olabilir.'],
  ] as const)('%o → %s', (change, field, text) => {
    const values = { amount: '1.500,50', method: 'CASH' as const, day: '2026-03-10', note: '', ...change };
    expect(collectionErrors(values, now)[field]).toBe(text);
  });

  it('dates today a minute back, never before midnight, and a past day at local noon', () => {
    expect(new Date(receivedAtFor('2026-03-10', now)).getTime()).toBe(now.getTime() - 60_000);
    const justAfterMidnight = new Date(2026, 2, 10, 0, 0, 30);
    expect(new Date(receivedAtFor('2026-03-10', justAfterMidnight)).getTime()).toBe(new Date(2026, 2, 10).getTime());
    expect(new Date(receivedAtFor('2026-03-01', now)).getTime()).toBe(new Date(2026, 2, 1, 12).getTime());
  });
});

describe('attempt registry', () => {
  it('keeps tainted attempts for the same form, forgets burnt ones and everything on sign-out', () => {
    const k = attemptKey({ shop: 's', user: 'u', kind: 'allocate', customer: 'c', collection: 'k' });
    keepAttempt(k, { key: 'dst-1', tainted: true, burnt: false, held: { a: 1 } });
    expect(resumeAttempt(k)?.key).toBe('dst-1');
    expect(resumeAttempt(attemptKey({ shop: 's', user: 'u', kind: 'create', customer: 'c' }))).toBeNull();
    keepAttempt(k, { key: 'dst-1', tainted: true, burnt: true, held: null });
    expect(resumeAttempt(k)).toBeNull();
    keepAttempt(k, { key: 'dst-2', tainted: true, burnt: false, held: null });
    clearAttempts();
    expect(resumeAttempt(k)).toBeNull();
  });
});

describe('failed collection writes', () => {
  const http = (status: number, code?: string, detail?: string) => ({ kind: 'http' as const, status, message: 'İstek başarısız', code, detail });
  it.each([
    ['lost answer, first send', null, false, 'held', 'Tahsilat için yanıt alınamadı; kaydedilmiş olabilir.'],
    ['server fault, resend', http(503), true, 'held', 'Tahsilat için yine yanıt alınamadı; kaydedilmiş olabilir.'],
    ['offline resend', { kind: 'offline' as const, status: null, message: 'Çevrimdışı' }, true, 'held', 'Yeniden gönderilemedi: Bağlantı yok. Önceki deneme kaydedilmiş olabilir; sonucu görmek için bu formdan yeniden gönderin.'],
    ['refused first send', http(409, 'ALLOCATION_EXCEEDS_JOB_DUE', 'Dağıtılan tutar işin kalan borcunu aşıyor.'), false, 'open', 'Tahsilat kaydedilmedi: Dağıtılan tutar işin kalan borcunu aşıyor.'],
    [
      'refused resend',
      http(422, 'X', 'Olmaz.'),
      true,
      'open',
      'Yeniden gönderim kabul edilmedi: Olmaz. Alanları düzeltip yeniden gönderebilirsiniz; önceki deneme kaydedildiyse aynı kayıt ikinci kez yapılmaz.',
    ],
    ['gone', http(404), false, 'open', 'Tahsilat kaydedilmedi: Özellik kapalı ya da müşteri, tahsilat veya servis kaydı artık yok. Formu kapatıp Müşteriler ekranını yenileyin.'],
    [
      'key of another request',
      http(409, 'COLLECTION_CLIENT_REQUEST_MISMATCH', 'Bu istek kimliği başka bir tahsilat isteğiyle kullanılmış.'),
      true,
      'burnt',
      'Yeniden gönderim kabul edilmedi: Bu istek kimliği başka bir tahsilat isteğiyle kullanılmış. Önceki deneme kaydedilmiş olabilir: formu kapatıp Cari hesap bölümünü kontrol edin.',
    ],
  ])('%s', (_name, problem, resend, next, message) => {
    expect(collectionFailure(problem, 'create', resend)).toEqual({ next, message });
  });

  it('keeps a dialog’s reason frozen only while the outcome is unknown', () => {
    expect(settleFailure(null, 'reverse').next).toBe('held');
    expect(settleFailure(http(409, 'COLLECTION_REVERSED', 'Bu tahsilat zaten geri alınmış.'), 'reverse')).toEqual({ next: 'open', message: 'Tahsilat geri alınmadı: Bu tahsilat zaten geri alınmış.' });
    expect(settleFailure(http(404), 'release').message).toBe('Dağıtım kaldırılmadı: kayıt artık yok. Pencereyi kapatıp Cari hesabı yenileyin.');
  });
});
