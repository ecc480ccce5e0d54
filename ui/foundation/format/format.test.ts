import { describe, expect, it } from 'vitest';
import { formatDay, formatDayTime, formatTime, isCalendarDay } from './dates';
import { asKurus, formatMoney, moneyInputText, parseMoneyInput } from './money';
import { isWhatsAppPhone } from '../api/documents';
import { formatPhone, nationalPhone, phoneFieldDigits, signInPhone, toE164 } from './phone';
import { formatPlate, normalizePlate } from './plate';
import { statusWord } from './status';
import { cleanSearch, displaySafe, hasUnsafeCharacters, initialsOf, searchForm, trLower, trUpper } from './text';

const k = (n: number) => asKurus(n)!;

describe('money', () => {
  it.each([
    [0, '0,00₺'],
    [5, '0,05₺'],
    [123456, '1.234,56₺'],
    [-185000, '-1.850,00₺'],
    [2_000_000_000, '20.000.000,00₺'],
  ])('shows %d as %s', (v, text) => expect(formatMoney(k(v))).toBe(text));

  it.each([
    ['', null],
    [',', null],
    ['12', 1200],
    ['12,5', 1250],
    ['12,05', 1205],
    ['₺1.234,56', 123456],
    ['1.234,56₺', 123456],
    ['1234567890123', 123456789012300],
    [',5', 50],
  ])('reads %j', (text, value) => expect(parseMoneyInput(text)).toEqual({ ok: true, value }));

  it.each(['12,345', '1.23', '1.2345', '12a', '-5', '12345678901234', '1,2,3', '₺'.repeat(2)])('refuses %j', (text) =>
    expect(parseMoneyInput(text)).toEqual({ ok: false }),
  );

  it.each([
    [150000, '1500'],
    [150050, '1500,50'],
    [7, '0,07'],
  ])('puts %d back into an input as %s', (v, text) => expect(moneyInputText(k(v))).toBe(text));

  it('keeps fractions out of the brand', () => expect(asKurus(1.5)).toBeNull());
});

describe('dates in Istanbul', () => {
  it.each([
    ['2026-11-03T21:30:00Z', '4 Kas 2026', '4 Kas 00:30', '00:30'],
    ['2026-02-28', '28 Şub 2026', '28 Şub 15:00', '15:00'],
    ['nope', '—', '—', '—'],
    [null, '—', '—', '—'],
  ])('%s', (v, day, dayTime, time) => {
    expect([formatDay(v), formatDayTime(v), formatTime(v)]).toEqual([day, dayTime, time]);
  });

  it.each([
    ['2024-02-29', true],
    ['2026-02-29', false],
    ['2026-13-01', false],
    ['2026-4-01', false],
    ['2026-04-31', false],
  ])('calendar day %s → %s', (d, ok) => expect(isCalendarDay(d)).toBe(ok));
});

describe('phones', () => {
  it.each([
    ['+90 532 000 11 01', '+905320001101'],
    ['0532 000 11 01', '+905320001101'],
    ['90 (532) 000-11-01', '+905320001101'],
    ['5320001101', '+905320001101'],
    ['+4915112345678', '+4915112345678'],
    ['0032 000 11 01', null],
    ['532 000 11', null],
    ['+0123456789', null],
    ['+90 532 abc', null],
  ])('%s → %s', (typed, e164) => expect(toE164(typed)).toBe(e164));

  it('groups a stored Turkish number and leaves others', () => {
    expect(formatPhone('+905320001101')).toBe('+90 532 000 11 01');
    expect(nationalPhone('+905320001101')).toBe('0532 000 11 01');
    expect(formatPhone('+4915112345678')).toBe('+4915112345678');
    expect(nationalPhone('+4915112345678')).toBe('+4915112345678');
  });

  // Every reader of a typed Turkish number strips the same prefixes, so they never disagree
  // on whether a number is one.
  it.each(['0532 000 11 01', '905320001101', '90 532 000 11 01', '5320001101', '9053200011', '0032 000 11 01', '05320001', '212 000 11 00'])(
    '%s is read alike everywhere',
    (typed) => {
      const e164 = toE164(typed);
      expect(isWhatsAppPhone(typed)).toBe(e164 !== null);
      if (e164) expect(phoneFieldDigits(typed)).toBe(e164.slice(3));
      expect(signInPhone(typed) !== null).toBe(e164 !== null && e164.startsWith('+905'));
    },
  );
});

describe('plates', () => {
  it.each([
    ['34 abc 123', '34ABC123'],
    ['06 ç 1', null],
    ['34abc12', '34ABC12'],
    ['3ABC12', null],
    ['34ABCD1', null],
  ])('%s → %s', (typed, plate) => expect(normalizePlate(typed)).toBe(plate));

  it('shows groups with single spaces', () => expect(formatPlate('34ABC123')).toBe('34 ABC 123'));
});

describe('text', () => {
  it.each(['a\u0000', 'a\u009f', 'a\u061c', 'a\u200d', 'a\u2028', 'a\u202e', 'a\u2066', 'a\ufeff'])('finds unsafe %j', (t) =>
    expect(hasUnsafeCharacters(t)).toBe(true),
  );
  it('keeps Turkish letters and emoji as safe', () => expect(hasUnsafeCharacters('Şükrü İğdır 🚗')).toBe(false));
  it('blanks unsafe characters for display', () => expect(displaySafe('a\u202eb')).toBe('a b'));
  it('uses Turkish case', () => {
    expect(trLower('IŞIK İZMİR')).toBe('ışık izmir');
    expect(trUpper('istanbul ılgaz')).toBe('İSTANBUL ILGAZ');
    expect(searchForm(' 34 ABC 12 ')).toBe('34abc12');
  });
  it('cleans search text without splitting a surrogate pair', () => {
    expect(cleanSearch('  a\tb  ')).toBe('a b');
    expect(cleanSearch('x'.repeat(79) + '😀', 80)).toBe('x'.repeat(79));
  });
  it.each([
    ['ilker şahin', 'İŞ'],
    ['Demo kullanıcı', 'DK'],
    ['  Ümit  ', 'Ü'],
  ])('initials of %j', (name, init) => expect(initialsOf(name)).toBe(init));
  it.each([
    ['IN_PROGRESS', 'Açık'],
    ['SERVICE_STARTED', 'Servise alındı'],
    ['PAID', 'PAID'],
    ['toString', 'toString'],
  ])('status %s', (v, w) => expect(statusWord(v)).toBe(w));
});
