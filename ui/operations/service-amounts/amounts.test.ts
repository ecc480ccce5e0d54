import { describe, expect, it } from 'vitest';
import { amountsBlocker, blockerText, lineReason } from './blockers';
import { readAmountsDraft } from './amountsDraft';
import { fromStored, newLine, type EditableLine } from './editableLine';
import { storedLine, serviceRecord } from './fixtures';
import { subtotalOf, validateAmounts, valuesFromRecord, type AmountsValues } from './formValues';
import { lineAmount, liraDecimal, parseCount, parseMeasured, subtotalCeiling, thousandthsWireText } from './lineMath';
import { buildSaveBody, saveAmountsBodySchema, type SaveContext } from './saveBody';

const row = (over: Partial<EditableLine>): EditableLine => ({ ...newLine('PART'), title: 'Parça', ...over });
const values = (lines: EditableLine[], over: Partial<AmountsValues> = {}): AmountsValues => ({ lines, labor: '', discount: '', vatEnabled: false, ...over });

describe('line arithmetic', () => {
  it.each([
    // measured, quantity, unit price (kuruş), amount
    [true, 1500, 40000, 60000], // 1,5 L × 400,00 ₺
    [true, 5, 100, 1], // 0,005 kg × 1,00 ₺: half a kuruş rounds up
    [true, 4, 100, 0], // 0,004 kg × 1,00 ₺: below half rounds down
    [true, 333, 1000, 333], // 0,333 kg × 10,00 ₺
    [true, 100_000_000, 2_000_000_000, 200_000_000_000_000], // both ceilings: exact beyond 2^53
    [true, 99_999_999, 1_999_999_999, 199_999_997_900_000], // exact product ends in …001: a double would round it
    [false, 3, 12_345, 37_035],
    [false, 100, 2_000_000_000, 200_000_000_000],
  ])('measured=%s %d × %d = %d', (measured, q, price, amount) => expect(lineAmount(measured, q, price)).toBe(amount));

  it.each([
    ['1', 1],
    ['100', 100],
    [' 7 ', 7],
    ['0', null],
    ['101', null],
    ['1,5', null],
    ['0100', null],
    ['', null],
  ])('count %j reads as %j', (text, n) => expect(parseCount(text)).toBe(n));

  it.each([
    ['1,5', 1500],
    ['1.5', 1500],
    ['0,005', 5],
    ['100000', 100_000_000],
    ['100000,001', null],
    ['0', null],
    ['0,0001', null],
    ['1234567', null],
    ['1,', null],
  ])('measured amount %j reads as %j thousandths', (text, th) => expect(parseMeasured(text)).toBe(th));

  it.each([
    [1200, '12'],
    [1250, '12.5'],
    [1205, '12.05'],
    [5, '0.05'],
    [0, '0'],
  ])('%d kuruş go to the service as %s lira', (k, text) => expect(liraDecimal(k)).toBe(text));

  it('writes thousandths without trailing zeros', () => {
    expect([1500, 1000, 5, 123_456].map(thousandthsWireText)).toEqual(['1.5', '1', '0.005', '123.456']);
  });
});

describe('amounts form validation', () => {
  const op = (unitAmount: string, over: Partial<EditableLine> = {}) => row({ kind: 'OPERATION', unitAmount, ...over });

  it('holds the total under the ceiling, lower with VAT on', () => {
    expect(subtotalCeiling(true, 2000)).toBe(1_666_666_666);
    const at = (price: string, vatEnabled: boolean) => validateAmounts(values([op(price)], { vatEnabled }), 'full', 2000).form;
    expect(at('16.666.666,66', true)).toBeUndefined();
    expect(at('16.666.666,67', true)).toBe('Servis toplamı çok büyük.');
    expect(at('20.000.000', false)).toBeUndefined();
    // One line at the ceiling plus labour crosses it.
    expect(validateAmounts(values([op('20.000.000')], { labor: '0,01' }), 'full', null).form).toBe('Servis toplamı çok büyük.');
  });

  it.each([
    [{ title: '' }, 'title', 'İşlem/parça adı zorunludur.'],
    [{ title: 'x'.repeat(201) }, 'title', 'Ad en fazla 200 karakter olabilir.'],
    [{ quantity: '101' }, 'quantity', 'Adet 1 ile 100 arasında bir tam sayı olmalıdır.'],
    [{ unit: 'LITER' as const, quantity: '0,0001' }, 'quantity', 'Geçerli bir miktar girin.'],
    [{ unitAmount: '12,345' }, 'unitAmount', 'Tutar geçersiz.'],
    [{ unitAmount: '20.000.000,01' }, 'unitAmount', 'Tutar çok büyük.'],
    [{ quantity: '2', unitAmount: '10.000.001' }, 'unitAmount', 'Tutar çok büyük.'],
    [{ unitCost: 'abc' }, 'unitCost', 'Alış fiyatı geçersiz.'],
    [{ unitCost: '10.000.000,01' }, 'unitCost', 'Alış fiyatı geçersiz.'],
    [{ kind: 'OPERATION' as const, unitCost: '1,2,3' }, 'unitCost', 'İşlem maliyeti geçersiz.'],
  ])('a row with %j shows its %s error', (over, field, text) => {
    const l = row({ unitAmount: '10', ...over });
    expect(validateAmounts(values([l]), 'full', null).lines[l.key]).toEqual({ [field]: text });
  });

  it('ignores blank rows, needs a line or labour, and checks only the discount in discount mode', () => {
    expect(validateAmounts(values([newLine()]), 'full', null).form).toBe('İşlem/parça veya işçilik ücreti zorunludur.');
    expect(validateAmounts(values([newLine()], { labor: '500' }), 'full', null)).toEqual({ lines: {} });
    const broken = row({ title: '' , unitAmount: 'x'});
    const e = validateAmounts(values([broken], { labor: '100', discount: '150' }), 'discount', null);
    expect(e).toEqual({ lines: {}, discount: 'İskonto işçilik ücretinden büyük olamaz.' });
    expect(validateAmounts(values([], { discount: '1,234' }), 'discount', null).discount).toBe('İskonto tutarı geçersiz.');
  });

  it('shows a subtotal that never goes below zero', () => {
    expect(subtotalOf(values([op('100'), row({ unit: 'LITER', quantity: '1,5', unitAmount: '400' })], { labor: '50', discount: '20' }))).toBe(10_000 + 60_000 + 5_000 - 2_000);
    expect(subtotalOf(values([], { labor: '100', discount: '500' }))).toBe(0);
  });
});

describe('stored lines the desktop cannot represent', () => {
  it.each([
    [{ publicId: null }, 'kalem kimliği okunamadı'],
    [{ title: '  ' }, 'adı boş ya da 200 karakterden uzun'],
    [{ quantity: 1.5 }, 'adedi 1 ile 100 arasında değil'],
    [{ unitAmountCents: null }, 'tutarı yok'],
    [{ priceIncludesVat: true }, "KDV dahil fiyat ya da satır KDV'si var"],
    [{ offStockPackCount: 2 }, 'ambalaj alışı var'],
    [{ offStock: true }, 'stok dışı işaretli işlem'],
    [{ unit: 'LITER' }, 'birimli kayıtlı işlem'],
    [{ lineKind: 'PART', partSource: 'WHAT' }, 'türü belirsiz eski kalem'],
    [{ lineKind: null }, 'türü belirsiz eski kalem'],
    [{ lineKind: 'PART', operationCost: true }, 'işlem maliyeti işaretli parça'],
    [{ lineKind: 'PART', partSource: 'MANUAL', unit: 'SET' }, 'elle girilmiş litre, kg ya da takım parçası'],
    [{ lineKind: 'PART', partSource: 'SHOP_CARD', stockCardId: 'x', stockCard: null }, 'stok kartı bilgisi okunamadı'],
    [{ lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_1', packageQuantity: null }, unit: 'LITER' }, 'miktarı girilmemiş litre/kg kalemi'],
    [{ lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_1', packageQuantity: null }, unit: 'LITER', stockQuantity: '1.2345' }, 'miktarı okunamayan litre/kg kalemi'],
    [{ lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_1', packageQuantity: null }, unit: 'PIECE', quantity: 2, stockQuantity: '3' }, 'adedi ile stok miktarı farklı'],
  ] as const)('%j: %s', (over, reason) => expect(lineReason(storedLine(over as never))).toBe(reason));

  it('accepts fixed stock VAT on a card part and six-decimal quantities', () => {
    const card = { publicId: 'card_1', packageQuantity: null };
    expect(lineReason(storedLine({ lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: card, unit: 'LITER', stockQuantity: '1.500000', fixedStockVat: true, priceIncludesVat: true, vatRateBps: 2000 }))).toBeNull();
    expect(lineReason(storedLine({ lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: card, unit: 'PIECE', quantity: 2, stockQuantity: 2 }))).toBeNull();
  });

  it('blocks the whole form in order, naming each line', () => {
    const vatLine = storedLine({ title: 'Far ampulü', priceIncludesVat: true });
    expect(blockerText(amountsBlocker(serviceRecord({ items: [vatLine] }))!)).toBe(
      "Şu kalemler masaüstünde düzenlenemez: Far ampulü: KDV dahil fiyat ya da satır KDV'si var Bu servisin tutarları mobil uygulamadan düzenlenir.",
    );
    expect(amountsBlocker(serviceRecord({ items: [vatLine], commercialEditLock: 'locked' }))).toEqual({ text: 'Ödemesi tamamlanmış servisin tutarları değiştirilemez.', rows: [], tail: null });
    expect(amountsBlocker(serviceRecord({ status: 'COMPLETED', canEdit: false }))!.text).toBe('Yalnız açık servisin tutarları düzenlenir.');
    expect(amountsBlocker(serviceRecord({ items: Array.from({ length: 101 }, () => storedLine()) }))!.text).toBe("100'den fazla kalem var.");
    expect(amountsBlocker(serviceRecord({ items: [storedLine({ title: 'ç'.repeat(70), publicId: null })] }))!.rows).toEqual([`${'ç'.repeat(60)}…: kalem kimliği okunamadı`]);
  });
});

describe('the save body', () => {
  const record = serviceRecord({
    laborChargeCents: 50_000,
    items: [
      storedLine({ publicId: 'sli_op000001', title: 'Bakım işçiliği', unitAmountCents: 150_000, operationCost: true, operationUnitCostCents: 40_000 }),
      storedLine({ publicId: 'sli_pt000001', lineKind: 'PART', partSource: 'MANUAL', title: 'Silecek', unitAmountCents: 45_050, offStock: true, offStockUnitCostCents: 30_000, quantity: 2 }),
      storedLine({ publicId: 'sli_oil00001', lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_oil', packageQuantity: null }, unit: 'LITER', stockQuantity: '4.5', title: 'Motor yağı', unitAmountCents: 40_000 }),
    ],
  });
  const stored = valuesFromRecord(record);
  const ctx = (over: Partial<SaveContext> = {}): SaveContext => ({
    mode: 'full',
    clientRequestId: 'dse-12345678-1234-4234-8234-123456789abc',
    expectedUpdatedAt: record.updatedAt,
    stored,
    storedVatEnabled: false,
    carried: { reminderEnabled: true, paymentStatus: 'PAYMENT_WAITING' },
    ...over,
  });

  it('sends stored lines back as they were, with the carried draft fields', () => {
    const body = buildSaveBody(valuesFromRecord(record), ctx());
    expect(saveAmountsBodySchema.safeParse(body).success).toBe(true);
    expect(body).toMatchObject({ laborCharge: '500', discountCharge: '0', draftVersion: 5, reminderEnabled: true, paymentStatus: 'PAYMENT_WAITING' });
    expect(body).not.toHaveProperty('vatEnabled');
    expect(body.items).toEqual([
      { publicId: 'sli_op000001', title: 'Bakım işçiliği', quantity: '1', unitAmount: '1500', lineKind: 'OPERATION', operationCost: true, operationUnitCost: '400' },
      { publicId: 'sli_pt000001', title: 'Silecek', quantity: '2', unitAmount: '450.5', lineKind: 'PART', partSource: 'MANUAL', offStock: true, offStockUnitCost: '300' },
      { publicId: 'sli_oil00001', title: 'Motor yağı', quantity: '1', unitAmount: '400', lineKind: 'PART', partSource: 'SHOP_CARD', stockCardPublicId: 'card_oil', unit: 'LITER', stockQuantity: '4.5', offStock: false },
    ]);
  });

  it('sends both VAT keys only when the switch changed, and encodes removed costs', () => {
    const form = valuesFromRecord(record);
    form.vatEnabled = true;
    form.lines[0] = { ...form.lines[0]!, unitCost: '' };
    form.lines[1] = { ...form.lines[1]!, unitCost: '' };
    const body = buildSaveBody(form, ctx());
    expect(body).toMatchObject({ vatEnabled: true, expectedVatEnabled: false });
    expect(body.items[0]).toMatchObject({ operationCost: false });
    expect(body.items[0]).not.toHaveProperty('operationUnitCost');
    expect(body.items[1]).toMatchObject({ offStock: true, offStockUnitCost: '', offStockCostCleared: true });
    expect(saveAmountsBodySchema.safeParse(body).success).toBe(true);
  });

  it('in discount mode sends the stored amounts with only the typed discount', () => {
    const form = valuesFromRecord(record);
    form.labor = '9999';
    form.vatEnabled = true;
    form.discount = '100,5';
    form.lines = [];
    const body = buildSaveBody(form, ctx({ mode: 'discount' }));
    expect(body).toMatchObject({ laborCharge: '500', discountCharge: '100.5' });
    expect(body.items).toHaveLength(3);
    expect(body).not.toHaveProperty('vatEnabled');
  });

  it('refuses bodies whose binding and source disagree', () => {
    const body = buildSaveBody(valuesFromRecord(record), ctx());
    const bad = { ...body, items: [{ ...body.items[2]!, partSource: 'MANUAL' }] };
    expect(saveAmountsBodySchema.safeParse(bad).success).toBe(false);
    const measuredTwo = { ...body, items: [{ ...body.items[2]!, quantity: '2' }] };
    expect(saveAmountsBodySchema.safeParse(measuredTwo).success).toBe(false);
    expect(saveAmountsBodySchema.safeParse({ ...body, vatEnabled: true }).success).toBe(false);
  });

  it('puts a stored measured line back into the form with a decimal comma', () => {
    expect(fromStored(record.items[2]!)).toMatchObject({ quantity: '4,5', unit: 'LITER', source: 'SHOP_CARD', kindLocked: true });
  });
});

describe('the amounts draft', () => {
  it('carries only the known fields and finds unsaved purchase prices', () => {
    const d = readAmountsDraft(
      {
        publicId: 'srv-1',
        updatedAt: 'u1',
        paymentRows: [],
        completionDraft: {
          paymentStatus: 'PAID',
          reminderDueKm: 'x'.repeat(21),
          isFullyPaid: true,
          somethingElse: 'dropped',
          items: [
            { publicId: 'sli_abcdefgh', offStock: true, offStockUnitCost: '1.250,50 ₺' },
            { publicId: 'sli_abcdefg1', offStock: true, offStockUnitCost: '12' },
            { publicId: 'qtl_zzzzzzzz', offStock: false, offStockUnitCost: '12' },
            { publicId: 'qtl_mnpqrstu', offStock: true, offStockUnitCost: 'on iki' },
          ],
        },
      },
      'srv-1',
    )!;
    expect(d.carried).toEqual({ paymentStatus: 'PAID', isFullyPaid: true });
    expect([...d.costLineIds]).toEqual(['sli_abcdefgh']);
    expect(d.unsaved).toBe(true);
    expect(readAmountsDraft({ publicId: 'other', updatedAt: 'u1' }, 'srv-1')).toBeNull();
    expect(readAmountsDraft({ publicId: 'srv-1', updatedAt: 'u1', completionDraft: { items: [{}], exitDraftSaved: true } }, 'srv-1')!.unsaved).toBe(false);
  });
});
