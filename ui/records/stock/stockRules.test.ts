import { describe, expect, it } from 'vitest';
import { longDay } from './display';
import { costOf, receiptLineMoney, saleLineMoney, sumLines, vatByRate } from './documentMoney';
import { correctionAfter, correctionQuantityCheck, issueQuantityCheck, receiptPriceCheck, receiptQuantityCheck, reservedImpact } from './lineChecks';
import { formatMargin, formatQuantity, formatVatRate, milliOf, milliText, readTypedQuantity, roundMicroCents, statusOf } from './quantity';
import { formatDifference, needsRateQuestion, rateDayAfterCurrencyChange, rateDifferenceBps, rateInputText, rateWireText, readTypedRate } from './rates';
import { canonicalText, RequestIdTable } from './requestTable';

describe('quantities', () => {
  it.each([
    ['22.5', 'LITER', false, '22,5 L'],
    ['-1', 'PIECE', false, '−1 adet'],
    ['1234.5', 'KILOGRAM', false, '1.234,5 kg'],
    ['3', 'SET', true, '+3 takım'],
    ['0.100', 'LITER', false, '0,1 L'],
    ['abc', 'PIECE', false, '—'],
  ])('%s %s shows %s', (text, unit, signed, shown) => {
    expect(formatQuantity(text, unit, signed)).toBe(shown);
  });

  it('adds tenths of a litre exactly', () => {
    const sum = milliOf('0.1')! + milliOf('0.2')!;
    expect(milliText(sum)).toBe('0.3');
    expect(readTypedQuantity('0,1')).toMatchObject({ kind: 'ok', milli: 100 });
  });

  it.each([
    [0, 5000, 3000, 'OUT_OF_STOCK'],
    [-1000, null, null, 'OUT_OF_STOCK'],
    [3000, 5000, 3000, 'CRITICAL'],
    [4000, 5000, 3000, 'LOW'],
    [5001, 5000, 3000, 'SUFFICIENT'],
    [1000, null, null, 'SUFFICIENT'],
  ])('on hand %i, minimum %s, critical %s is %s', (onHand, min, crit, status) => {
    expect(statusOf(onHand, min, crit)).toBe(status);
  });

  it.each([
    ['12345.500000', 12346],
    ['12345.499999', 12345],
    ['0.000000', 0],
    ['12.5', null],
  ])('average cost %s rounds to %s kuruş', (text, cents) => {
    expect(roundMicroCents(text)).toBe(cents);
  });

  it('shows margins and VAT rates', () => {
    expect([formatMargin(2549), formatMargin(-1250), formatMargin(-40), formatMargin(null)]).toEqual(['%25', '−%13', '%0', '—']);
    expect([formatVatRate(2000), formatVatRate(100), formatVatRate(1850)]).toEqual(['%20', '%1', '%18,5']);
  });
});

describe('document money', () => {
  it('2,5 packages at 40,00 with 20 % VAT, exclusive and inclusive', () => {
    const ex = receiptLineMoney(2500, 4000, 'EXCLUSIVE', 2000, 'TRY', null);
    expect(sumLines([ex])).toEqual({ net: 10_000, vat: 2000, total: 12_000, tlNet: 10_000, tlTotal: 12_000 });
    const inc = receiptLineMoney(2500, 4000, 'INCLUSIVE', 2000, 'TRY', null);
    expect(sumLines([inc])).toEqual({ net: 8333, vat: 1667, total: 10_000, tlNet: 8333, tlTotal: 10_000 });
  });

  it('rounds halves up at every step', () => {
    // 0,333 × 0,15 = 0,04995 → 0,05; 5 × 10 % = 0,5 → 1.
    expect(receiptLineMoney(333, 15, null, 0, 'TRY', null)).toMatchObject({ net: 5, total: 5 });
    expect(receiptLineMoney(1000, 5, 'EXCLUSIVE', 1000, 'TRY', null)).toMatchObject({ net: 5, total: 6 });
  });

  it('turns a foreign currency into TL at the rate, and knows nothing without one', () => {
    const usd = receiptLineMoney(10_000, 1234, 'EXCLUSIVE', 2000, 'USD', 425_000);
    expect(usd).toEqual({ net: 12_340, total: 14_808, tlNet: 524_450, tlTotal: 629_340 });
    const unknown = receiptLineMoney(10_000, 1234, null, 0, 'EUR', null);
    expect(sumLines([usd, unknown])).toMatchObject({ tlNet: null, tlTotal: null, net: 24_680 });
  });

  it('keeps exact integers past 2^53 intermediate products', () => {
    // 9.999,999 × 21.474.836,47: the product passes 2^53, the result does not.
    expect(receiptLineMoney(9_999_999, 2_147_483_647, null, 0, 'TRY', null).net).toBe(21_474_834_322_516);
  });

  it('prices sale lines and groups their VAT by rate', () => {
    const a = saleLineMoney(2000, 10_000, false, 2000);
    const b = saleLineMoney(1000, 11_000, true, 1000);
    expect(a).toMatchObject({ net: 20_000, total: 24_000 });
    expect(b).toMatchObject({ net: 10_000, total: 11_000 });
    expect(vatByRate([{ rateBps: 2000, money: a }, { rateBps: 1000, money: b }])).toEqual([
      { rateBps: 1000, vat: 1000 },
      { rateBps: 2000, vat: 4000 },
    ]);
    expect(costOf(1500, '100.500000')).toBe(151);
    expect(costOf(1000, null)).toBeNull();
  });
});

describe('rates', () => {
  it.each([
    ['42,5', 425_000, '42.5000', '42,5000'],
    ['1', 10_000, '1.0000', '1,0000'],
    ['12345678,1234', 123_456_781_234, '12345678.1234', '12345678,1234'],
  ])('typed %s is sent as its four-decimal text', (typed, rate4, wire, input) => {
    const r = readTypedRate(typed);
    expect(r).toEqual({ kind: 'ok', rate4 });
    expect(rateWireText(rate4)).toBe(wire);
    expect(rateInputText(rate4)).toBe(input);
  });

  it.each(['0', '0,0000', '42.5', '42,12345', '123456789', '-1', '4 2'])('refuses %s', (typed) => {
    expect(readTypedRate(typed).kind).toBe('bad');
  });

  it('asks beyond ten percent of the bulletin, not at it', () => {
    expect(needsRateQuestion(471_750, 425_000)).toBe(true); // 11 %
    expect(needsRateQuestion(467_500, 425_000)).toBe(false); // exactly 10 %
    expect(needsRateQuestion(382_500, 425_000)).toBe(false);
    expect(needsRateQuestion(500_000, null)).toBe(false);
    expect(formatDifference(rateDifferenceBps(471_750, 425_000))).toBe('%11');
  });

  it('moves the rate day with the currency', () => {
    expect(rateDayAfterCurrencyChange('TRY', 'USD', '', '2026-12-10')).toBe('2026-12-10');
    expect(rateDayAfterCurrencyChange('USD', 'EUR', '2026-12-01', '2026-12-10')).toBe('2026-12-01');
    expect(rateDayAfterCurrencyChange('EUR', 'TRY', '2026-12-01', '2026-12-10')).toBe('');
  });
});

describe('line checks', () => {
  it.each([
    ['', 'Miktar girin.'],
    ['0', 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.'],
    ['1,2345', 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.'],
    ['12345678', 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.'],
    ['2,5', null],
  ])('receipt quantity %j', (text, message) => {
    expect(receiptQuantityCheck(text)).toBe(message);
  });

  it.each([
    ['', 'Birim alış girin.'],
    ['40,001', 'Tutarı 40,00 gibi yazın.'],
    ['21.474.836,48', 'Tutarı 40,00 gibi yazın.'],
    ['21.474.836,47', null],
  ])('receipt price %j', (text, message) => {
    expect(receiptPriceCheck(text)).toBe(message);
  });

  it.each([
    ['1,5', 'PIECE', 'SALE', 5000, 'Miktar tam sayı olmalı.'],
    ['6', 'PIECE', 'WASTAGE', 5000, 'En fazla 5 çıkılabilir.'],
    ['2,5', 'LITER', 'SALE', 2000, 'En fazla 2 çıkılabilir.'],
    ['2,5', 'LITER', 'SALE', 2500, null],
    ['101', 'PIECE', 'SERVICE', null, 'Miktar 1 ile 100 arasında tam sayı olmalı.'],
    ['100', 'SET', 'SERVICE', null, null],
    ['100000,001', 'LITER', 'SERVICE', null, 'Miktar sıfırdan büyük, en fazla 100.000 ve 3 ondalıklı olmalı.'],
  ] as const)('issue %s of a %s card for %s', (text, unit, reason, available, message) => {
    expect(issueQuantityCheck(text, unit, reason, available)).toBe(message);
  });

  it.each([
    ['OUT', '6', 5000, 'Rafta yalnız 5 var.'],
    ['OUT', '5', 5000, null],
    ['COUNT', '0', 5000, null],
    ['IN', '0', 5000, 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.'],
    ['COUNT', '2,5', 5000, 'Miktar tam sayı olmalı.'],
  ] as const)('correction %s %s with %i on the shelf', (kind, text, onHand, message) => {
    expect(correctionQuantityCheck(text, 'PIECE', kind, onHand)).toBe(message);
  });

  it('previews the shelf and the reserved stock a correction would touch', () => {
    expect(correctionAfter('COUNT', 5000, 3000)).toBe(3000);
    expect(correctionAfter('OUT', 5000, 3000)).toBe(2000);
    // 5 on the shelf, 2 reserved (3 available): taking 4 eats 1 of the reserved.
    expect(reservedImpact('OUT', 5000, 3000, 4000)).toBe(1000);
    expect(reservedImpact('COUNT', 5000, 3000, 4000)).toBeLessThanOrEqual(0);
    expect(reservedImpact('COUNT', 5000, 3000, 1000)).toBe(1000);
  });
});

describe('request id table', () => {
  it('repeats the id for the same content whatever its key order, and forgets after success', () => {
    let n = 0;
    const t = new RequestIdTable(() => `id-${++n}`);
    const a = t.idFor({ lines: [{ q: '1', c: 'x' }], day: '2026-12-01' });
    expect(t.idFor({ day: '2026-12-01', lines: [{ c: 'x', q: '1' }] })).toBe(a);
    expect(t.idFor({ day: '2026-12-01', lines: [{ c: 'x', q: '2' }] })).not.toBe(a);
    t.forget({ lines: [{ q: '1', c: 'x' }], day: '2026-12-01' });
    expect(t.idFor({ lines: [{ q: '1', c: 'x' }], day: '2026-12-01' })).not.toBe(a);
  });

  it('keeps twenty bodies, pushing out the oldest', () => {
    let n = 0;
    const t = new RequestIdTable(() => `id-${++n}`);
    const first = t.idFor({ k: 0 });
    for (let i = 1; i <= 20; i++) t.idFor({ k: i });
    expect(t.size).toBe(20);
    expect(t.idFor({ k: 0 })).not.toBe(first);
    expect(canonicalText({ b: [1, { d: 1, c: 2 }], a: null })).toBe('{"a":null,"b":[1,{"c":2,"d":1}]}');
  });
});

describe('last edit day', () => {
  it('is the Istanbul day with the long month, past midnight UTC included', () => {
    expect(longDay('2026-11-02T08:30:00.000Z')).toBe('02 Kasım 2026');
    expect(longDay('2026-12-31T22:30:00Z')).toBe('01 Ocak 2027');
    expect(longDay('garbage')).toBe('—');
  });
});
