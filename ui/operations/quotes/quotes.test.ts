import { describe, expect, it } from 'vitest';
import { newLine, type EditableLine } from '../service-amounts/editableLine';
import { createQuoteBodySchema, pricingBodySchema } from './api';
import { quoteLine, quoteRecord } from './fixtures';
import { buildCreateBody, buildPricingBody, missingCostText, missingCostTitles, totalsOf, validateQuote, valuesFromQuote, type QuoteValues } from './quoteForm';
import { breakdownOf, editBlocker, footOf, FULL_QUOTE_ACCESS, inPeriod, kpisOf, lineCost, nextSort, profitOf, profitPercentOf, quoteView, rightsOn, sortViews, type QuoteAccess } from './quoteRules';

const line = (over: Partial<EditableLine>): EditableLine => ({ ...newLine('OPERATION'), ...over });

describe('money breakdown', () => {
  it.each([
    ['VAT on shows its rate and amount', { vatEnabled: true, vatRateBps: 2000, vatAmountCents: 4_000 }, 'KDV (%20)', 4_000],
    ['a rate that is not a whole percent keeps its decimal', { vatEnabled: true, vatRateBps: 1850, vatAmountCents: 3_700 }, 'KDV (%18,5)', 3_700],
    ['VAT off and none charged reads as not added', { vatEnabled: false, vatAmountCents: 0 }, 'KDV', null],
    ['VAT off but a stock card fixed some: the amount, not the word', { vatEnabled: false, vatAmountCents: 1_800 }, 'KDV', 1_800],
  ])('%s', (_name, over, label, shown) => {
    const b = breakdownOf(quoteRecord({ items: [quoteLine({ lineTotalCents: 20_000 })], totalCents: 20_000, ...over }))!;
    expect([b.vatLabel, b.vatShown]).toEqual([label, shown]);
  });

  it('rounds a measured line without a stored total to whole kuruş', () => {
    const b = breakdownOf(quoteRecord({ items: [quoteLine({ lineKind: 'PART', quantity: 1.5, unitAmountCents: 3_333, lineTotalCents: undefined })], totalCents: 5_000 }))!;
    expect(b.parts).toBe(5_000);
  });
});

describe('profit estimate', () => {
  it.each([
    ['operation without cost: total less the default percent', quoteLine({ lineTotalCents: 100_000 }), 85_000],
    ['operation with its unit cost', quoteLine({ quantity: 2, lineTotalCents: 200_000, operationUnitCostCents: 30_000 }), 60_000],
    ['off-stock part with its purchase price', quoteLine({ lineKind: 'PART', offStock: true, quantity: 3, offStockUnitCostCents: 12_345 }), 37_035],
    ['off-stock part without price: unit amount less the percent, rounded, times quantity', quoteLine({ lineKind: 'PART', offStock: true, quantity: 2, unitAmountCents: 10_001, lineTotalCents: 20_002 }), 17_002],
    ['in-stock card part is unknown', quoteLine({ lineKind: 'PART', partSource: 'SHOP_CARD', stockCardPublicId: 'card_1', offStock: false }), null],
    ['off-stock part bought as a pack is unknown', quoteLine({ lineKind: 'PART', offStock: true, offStockPackCount: 2 }), null],
    ['off-stock part with a package quantity is unknown', quoteLine({ lineKind: 'PART', offStock: true, packageQuantity: '4' }), null],
    ['off-stock part without price or amount is unknown', quoteLine({ lineKind: 'PART', offStock: true, unitAmountCents: undefined, lineTotalCents: undefined }), null],
  ])('%s', (_name, l, cost) => {
    expect(lineCost(l, 15)).toBe(cost);
  });

  it('sums the lines and takes profit from the net before VAT, never below zero', () => {
    const q = quoteRecord({
      items: [quoteLine({ lineTotalCents: 100_000 }), quoteLine({ lineKind: 'PART', offStock: true, offStockUnitCostCents: 20_000, unitAmountCents: 30_000, lineTotalCents: 30_000 })],
      laborFeeCents: 50_000,
      laborDiscountCents: 10_000,
      totalCents: 204_000,
      vatAmountCents: 34_000,
    });
    expect(profitOf(q, 15)).toEqual({ cost: 105_000, profit: 170_000 - 105_000 });
    expect(profitOf({ ...q, costsVisible: false }, 15)).toBeNull();
    expect(profitOf({ ...q, totalCents: undefined }, 15)).toBeNull();
    expect(profitOf({ ...q, items: [...q.items, quoteLine({ lineKind: 'PART', partSource: 'SHOP_CARD', stockCardPublicId: 'c' })] }, 15)).toBeNull();
  });

  it.each([
    [20, 20],
    [0, 0],
    [100, 100],
    [101, 15],
    [12.5, 15],
    [-1, 15],
    [undefined, 15],
    ['20', 15],
  ])('a default percent of %s counts as %s', (v, p) => {
    expect(profitPercentOf(v)).toBe(p);
  });
});

describe('period', () => {
  // 20 Nov 2026 in Istanbul (UTC+3); "Son 14 gün" starts at 00:00 on 7 Nov.
  it.each(['2026-11-20T06:00:00Z', '2026-11-20T20:59:00Z', '2026-11-19T21:00:00Z'])('counts whole Istanbul days whatever the time now (%s)', (now) => {
    expect(inPeriod('2026-11-06T21:00:00Z', 14, new Date(now))).toBe(true);
    expect(inPeriod('2026-11-06T20:59:00Z', 14, new Date(now))).toBe(false);
  });

  it('keeps a quote whose date does not read', () => {
    expect(inPeriod('dün', 7, new Date('2026-11-20T06:00:00Z'))).toBe(true);
  });
});

describe('list', () => {
  it('counts KPIs by decision, totals only when every quote has one', () => {
    const k = kpisOf([
      quoteRecord({ status: 'WAITING', totalCents: 100 }),
      quoteRecord({ status: 'APPROVED', totalCents: 200 }),
      quoteRecord({ status: 'SERVICE_STARTED', totalCents: 300 }),
      quoteRecord({ status: 'REJECTED', totalCents: undefined }),
    ]);
    expect(k.waiting).toEqual({ count: 1, total: 100, started: 0 });
    expect(k.approved).toEqual({ count: 2, total: 500, started: 1 });
    expect(k.rejected.total).toBeNull();
    expect([k.decided, k.rate]).toEqual([3, 67]);
    expect(kpisOf([quoteRecord()]).rate).toBeNull();
  });

  it('sorts with empty values last in both directions and cycles back to the date', () => {
    const rows = [
      quoteView(quoteRecord({ publicId: 'a', customerNameSnapshot: null })),
      quoteView(quoteRecord({ publicId: 'b', customerNameSnapshot: 'Zeynep' })),
      quoteView(quoteRecord({ publicId: 'c', customerNameSnapshot: 'Ümit' })),
    ];
    const asc = nextSort({ key: 'date', dir: 'desc' }, 'customer');
    expect(sortViews(rows, asc).map((r) => r.id)).toEqual(['c', 'b', 'a']);
    const desc = nextSort(asc, 'customer');
    expect(sortViews(rows, desc).map((r) => r.id)).toEqual(['b', 'c', 'a']);
    expect(nextSort(desc, 'customer')).toEqual({ key: 'date', dir: 'desc' });
    expect(nextSort({ key: 'date', dir: 'desc' }, 'date')).toEqual({ key: 'date', dir: 'asc' });
  });

  it('names a quote without customer or vehicle', () => {
    const v = quoteView(quoteRecord({ customerNameSnapshot: null, vehiclePlateSnapshot: null, vehicleBrandSnapshot: null, vehicleModelSnapshot: null, vehicleYearSnapshot: null }));
    expect([v.customer, v.vehicle, v.realCustomer]).toEqual(['Müşterisiz Teklif', 'Araçsız Teklif', false]);
    expect(quoteView(quoteRecord({ vehicleBrandSnapshot: null, vehicleModelSnapshot: null, vehicleYearSnapshot: null })).vehicle).toBe('');
  });
});

describe('state rules', () => {
  const linked = { servicePublicId: 'srv_1', serviceNumber: 'SRV-1', status: 'SERVICE_STARTED' as const };
  const noDetach: QuoteAccess = { ...FULL_QUOTE_ACCESS, detach: false, delete: false };
  const reader: QuoteAccess = { create: false, delete: false, start: true, detach: false, pdf: false };
  it.each([
    ['waiting, full rights', {}, FULL_QUOTE_ACCESS, 'approve', ['edit', 'duplicate', 'reject', 'delete'], null],
    ['approved, full rights', { status: 'APPROVED' as const }, FULL_QUOTE_ACCESS, 'start', ['edit', 'duplicate', 'delete'], null],
    ['waiting, not the caller’s', { callerCanEdit: false }, FULL_QUOTE_ACCESS, null, ['duplicate'], null],
    ['approved without a plate cannot start', { status: 'APPROVED' as const, vehiclePlateSnapshot: null, vehiclePublicId: null }, FULL_QUOTE_ACCESS, null, ['edit', 'duplicate', 'delete'], null],
    ['approved, reader with the start right', { status: 'APPROVED' as const }, reader, 'start', [], null],
    ['waiting, reader', {}, reader, null, [], null],
    ['linked, full rights', linked, FULL_QUOTE_ACCESS, 'goService', ['detach', 'delete'], null],
    ['linked, nothing else allowed', linked, noDetach, 'goService', [], 'Bu teklifte yapabileceğiniz başka işlem yok.'],
    ['rejected, may delete', { status: 'REJECTED' as const }, FULL_QUOTE_ACCESS, 'delete', [], null],
    ['rejected, writer without delete', { status: 'REJECTED' as const }, noDetach, null, [], 'Reddedilen teklifi yalnız yetkili kullanıcı silebilir.'],
  ])('%s', (_name, over, access, primary, menu, note) => {
    const q = quoteRecord(over);
    expect(footOf(q, rightsOn(q, access, true), access)).toEqual({ primary, menu, note });
  });

  it.each([
    ['rejected', { status: 'REJECTED' as const }, 'Yalnız bekleyen ya da onaylanmış teklif düzenlenir.'],
    ['linked', { status: 'APPROVED' as const, servicePublicId: 's' }, 'Teklif bir servise bağlı; tutarları servisle birlikte düzenlenir.'],
    ['not the caller’s', { callerCanEdit: false, costsVisible: false }, 'Bu teklifi düzenleme yetkiniz yok.'],
    ['costs hidden', { costsVisible: false }, 'Maliyetler bu hesapta gizli.'],
    ['labour unread', { laborFeeCents: undefined }, 'İşçilik tutarları okunamadı.'],
    ['line VAT on an operation', { items: [quoteLine({ vatRateBps: 2000 })] }, 'Şu kalemler masaüstünde düzenlenemez:'],
  ])('blocks editing: %s', (_name, over, text) => {
    expect(editBlocker(quoteRecord(over))?.text).toBe(text);
  });

  it('lists each line it cannot represent and points to the mobile application', () => {
    const b = editBlocker(quoteRecord({ items: [quoteLine({ title: 'Balata', lineKind: 'PART', partSource: 'MANUAL', offStockPackCount: 2 })] }));
    expect(b).toEqual({ text: 'Şu kalemler masaüstünde düzenlenemez:', rows: ['Balata: ambalaj alışı var'], tail: 'Bu teklif mobil uygulamadan düzenlenir.' });
  });
});

describe('quote form', () => {
  const values = (over: Partial<QuoteValues>): QuoteValues => ({ lines: [], labor: '', discount: '', vatEnabled: false, note: '', ...over });
  const op = (amount: string) => line({ title: 'İşçilik', unitAmount: amount });
  it.each([
    ['new quote without lines', values({ labor: '100' }), false, 'form', 'En az bir işlem veya parça ekleyin.'],
    ['edited quote without lines or labour', values({}), true, 'form', 'İşlem/parça veya işçilik ücreti zorunludur.'],
    ['discount above labour', values({ lines: [op('10')], labor: '5', discount: '6' }), false, 'discount', 'İskonto işçilik ücretinden büyük olamaz.'],
    ['unreadable discount', values({ lines: [op('10')], discount: '1,234' }), false, 'discount', 'İskonto tutarı geçersiz.'],
    ['unreadable labour', values({ lines: [op('10')], labor: 'x' }), false, 'labor', 'İşçilik ücreti geçerli bir tutar olmalıdır.'],
    ['note too long', values({ lines: [op('10')], note: 'a'.repeat(501) }), false, 'note', 'Not en fazla 500 karakter olabilir.'],
    ['total over the ceiling with VAT', values({ lines: [op('16.666.666,67')], vatEnabled: true }), false, 'form', 'Teklif toplamı çok büyük.'],
  ])('%s', (_name, v, editing, field, text) => {
    expect(validateQuote(v, editing)[field as 'form']).toBe(text);
  });

  it('lets the largest total under the VAT ceiling through, and an edited quote with labour only', () => {
    expect(validateQuote(values({ lines: [op('16.666.666,66')], vatEnabled: true }), false).form).toBeUndefined();
    expect(validateQuote(values({ labor: '100' }), true).form).toBeUndefined();
  });

  it('sums typed lines by kind, labour less discount, ignoring blank rows', () => {
    const v = values({ lines: [op('100'), line({ kind: 'PART', title: 'Yağ', unit: 'PIECE', quantity: '2', unitAmount: '50' }), newLine()], labor: '30', discount: '10' });
    expect(totalsOf(v)).toEqual({ operations: 10_000, parts: 10_000, labor: 3_000, discount: 1_000, total: 22_000 });
  });

  it('asks for purchase prices of parts that need one', () => {
    const v = values({ lines: [line({ kind: 'PART', title: 'Silecek' }), line({ kind: 'PART', title: 'Yağ', source: 'SHOP_CARD', part: { id: 'c', name: 'Yağ', brand: null, code: null } }), op('5')] });
    const titles = missingCostTitles(v);
    expect(titles).toEqual(['“Silecek”']);
    expect(missingCostText(titles, 15)).toBe('1 parçanın alış fiyatı girilmedi: “Silecek”. Alış girilmezse bu kalemin kârı işletmenin varsayılan yüzdesiyle (%15) hesaplanır.');
    expect(missingCostText(['“A”', '“B”'], null)).toBe('2 parçanın alış fiyatı girilmedi: “A”, “B”. Alış girilmezse bu kalemlerin kârı işletmenin varsayılan yüzdesiyle hesaplanır.');
  });

  it('sends money as kuruş with the line rules’ cost encoding and bindings', () => {
    const v = values({
      lines: [
        line({ title: ' Rot balans ', unitAmount: '1.250,50', unitCost: '400' }),
        line({ kind: 'PART', title: 'Motor yağı', source: 'SHOP_CARD', part: { id: 'card_oil', name: 'Motor yağı', brand: null, code: null }, unit: 'LITER', quantity: '4,5', unitAmount: '420' }),
        newLine(),
      ],
      labor: '300',
      discount: '50',
      note: '  Not  ',
    });
    const body = buildCreateBody(v, 'dsq-0b8e0f7e-7c1a-4c47-9d6a-0a4a3d2f1b11', 'cus_1', null);
    expect(createQuoteBodySchema.safeParse(body).success).toBe(true);
    expect(body.items).toEqual([
      { title: 'Rot balans', quantity: 1, unitAmountCents: 125_050, lineKind: 'OPERATION', operationCost: true, operationUnitCostCents: 40_000 },
      { title: 'Motor yağı', quantity: 1, unitAmountCents: 42_000, lineKind: 'PART', partSource: 'SHOP_CARD', stockCardPublicId: 'card_oil', unit: 'LITER', stockQuantity: '4.5', offStock: false },
    ]);
    expect([body.laborFeeCents, body.laborDiscountCents, body.note, body.vehiclePublicId]).toEqual([30_000, 5_000, 'Not', undefined]);
  });

  it('prices stored lines by id and new ones with a null id; a removed stored cost is cleared', () => {
    const q = quoteRecord({
      items: [
        quoteLine({ publicId: 'tql_a', title: 'Bakım', operationCost: true, operationUnitCostCents: 10_000, operationCostMissing: false }),
        quoteLine({ publicId: 'tql_b', sortOrder: 1, title: 'Silecek', lineKind: 'PART', partSource: 'MANUAL', offStock: true, offStockUnitCostCents: 5_000, unitAmountCents: 9_000, lineTotalCents: 9_000 }),
      ],
    });
    const v = valuesFromQuote(q);
    v.lines[0] = { ...v.lines[0]!, unitCost: '' };
    v.lines[1] = { ...v.lines[1]!, unitCost: '' };
    v.lines.push(line({ title: 'Yıkama', unitAmount: '100' }));
    const body = buildPricingBody(v, q.updatedAt);
    expect(pricingBodySchema.safeParse(body).success).toBe(true);
    expect(body.items.map((i) => [i.publicId, i.operationCost, i.offStockCostCleared])).toEqual([
      ['tql_a', false, undefined],
      ['tql_b', undefined, true],
      [null, undefined, undefined],
    ]);
  });
});
