import { describe, expect, it } from 'vitest';
import type { CardDetail, CardRow } from './api';
import { addCode, addSupplier, cardBody, cardErrors, cardValues, EMPTY_CARD, makeNewNames, statusLegend, type CardValues } from './cardModel';
import { newLine, receiptContent, receiptErrors, type ReceiptValues } from './receiptModel';

const row: CardRow = {
  publicId: 'stk_1',
  name: 'Antifriz',
  brand: 'Petrol Ofisi',
  stockCode: 'STK-000007',
  shortCode: 'ANT001',
  unit: 'LITER',
  packageQuantity: '3',
  onHandQuantity: '15',
  status: 'SUFFICIENT',
  isActive: true,
  defaultSaleUnitCents: 16_000,
  defaultVatRateBps: 1800,
  defaultPriceIncludesVat: false,
  imageUrl: null,
};

const detail = {
  ...row,
  brandPublicId: 'brd_1',
  sku: 'PO-ANT-3L',
  supplierCode: null,
  barcode: null,
  oemCodes: [],
  legacyStockCodes: [],
  equivalentCodes: [],
  category: null,
  description: null,
  shelfLocation: 'A-04',
  minStockQuantity: '9',
  criticalStockQuantity: '3',
  lastCountedOn: null,
  fxIndexedCost: false,
  catalogStatus: 'KEPT_PRIVATE',
  identityLocked: false,
  status: 'SUFFICIENT',
  quantities: { onHand: '15', reserved: '0', available: '15', reservedServiceCount: 0, inTransit: null },
  purchasing: { defaultSupplier: null, alternativeSuppliers: [], leadTimeDays: null, minOrderQuantity: null, suggestedOrderQuantity: null },
  supersededBy: null,
  updatedAt: '2026-12-01T10:00:00.000Z',
  updatedBy: null,
} as unknown as CardDetail;

describe('card form', () => {
  it('sends only what changed on an edit', () => {
    const start = cardValues(detail);
    expect(cardBody(start, { ...start, shelfLocation: 'B-1' }, true, false)).toEqual({ shelfLocation: 'B-1' });
    expect(cardBody(start, { ...start, minStock: '' }, true, false)).toEqual({ minStockQuantity: null });
    expect(cardBody(start, start, true, false)).toEqual({});
  });

  it('sends a new card with its filled fields, the package only for litres and kilograms', () => {
    const body = cardBody(EMPTY_CARD, { ...EMPTY_CARD, name: ' Fren hidroliği ', unit: 'LITER', packageQuantity: '0,5', salePrice: '1.250,50', oemCodes: ['A1', 'a1 ', 'B2'] }, false, false);
    expect(body).toEqual({ name: 'Fren hidroliği', unit: 'LITER', packageQuantity: '0.5', defaultSaleUnitCents: 125_050, oemCodes: ['A1', 'B2'], isActive: true });
  });

  it('adds a code or supplier once, ignoring case and repeated spaces', () => {
    expect(addCode(['AB 12'], '  ab   12 ')).toEqual(['AB 12']);
    expect(addCode(['AB 12'], ' CD  3 ')).toEqual(['AB 12', 'CD 3']);
    const one = addSupplier([], { id: 'sup_1', name: 'Yıldız Oto' });
    expect(addSupplier(one, { id: null, name: 'yıldız  oto' })).toHaveLength(1);
  });

  it('sends suppliers and the replacing card only by id, and a cleared one as null', () => {
    const start: CardValues = { ...cardValues(detail), defaultSupplier: { id: 'sup_1', name: 'Yıldız' } };
    expect(cardBody(start, { ...start, defaultSupplier: { id: null, name: 'Yeni' } }, true, false)).toEqual({});
    expect(cardBody(start, { ...start, defaultSupplier: null }, true, false)).toEqual({ defaultSupplierPublicId: null });
    expect(cardBody(start, { ...start, altSuppliers: [{ id: 'sup_2', name: 'A' }, { id: null, name: 'B' }] }, true, false)).toEqual({});
    expect(cardBody(start, { ...start, altSuppliers: [{ id: 'sup_2', name: 'A' }], supersededBy: { id: 'stk_9', name: 'Yeni antifriz' } }, true, false)).toEqual({
      alternativeSupplierPublicIds: ['sup_2'],
      supersededByPublicId: 'stk_9',
    });
  });

  it('makes a typed brand and each new supplier once, and not again on a retry after a failure', async () => {
    const made: string[] = [];
    let failSupplier = true;
    const makers = {
      brand: async (name: string) => (made.push(`brand:${name}`), { id: 'brd_new', name }),
      supplier: async (name: string) => {
        if (failSupplier) throw new Error('down');
        made.push(`supplier:${name}`);
        return { id: `sup_${made.length}`, name };
      },
    };
    let form: CardValues = { ...EMPTY_CARD, name: 'Balata', brand: 'Fren Usta', defaultSupplier: { id: null, name: 'Kara Ticaret' }, altSuppliers: [{ id: null, name: 'kara  ticaret' }, { id: 'sup_x', name: 'Eski' }] };
    await expect(makeNewNames(EMPTY_CARD, form, makers, (v) => (form = v))).rejects.toThrow('down');
    expect(form.brandId).toBe('brd_new');
    failSupplier = false;
    const ready = await makeNewNames(EMPTY_CARD, form, makers, (v) => (form = v));
    expect(made).toEqual(['brand:Fren Usta', 'supplier:Kara Ticaret']);
    expect(cardBody(EMPTY_CARD, ready, false, false)).toMatchObject({ brandPublicId: 'brd_new', defaultSupplierPublicId: 'sup_2', alternativeSupplierPublicIds: ['sup_2', 'sup_x'] });
  });

  it.each([
    [{ name: '' }, 'name', 'Parça adı gerekli.'],
    [{ altSuppliers: Array.from({ length: 11 }, (_, i) => ({ id: `sup_${i}`, name: `T${i}` })) }, 'altSuppliers', 'En fazla 10 alternatif tedarikçi eklenebilir.'],
    [{ legacyCodes: Array.from({ length: 21 }, (_, i) => `K${i}`) }, 'legacyCodes', 'Eski stok kodları en fazla 20 kod alır.'],
    [{ equivalentCodes: ['x'.repeat(41)] }, 'equivalentCodes', 'Muadil parçalar: bir kod en fazla 40 karakter olabilir.'],
    [{ brand: 'm'.repeat(81) }, 'brand', 'Marka adı en fazla 80 karakter olabilir.'],
    [{ minStock: '2', criticalStock: '3' }, 'criticalStock', 'Kritik seviye minimum stoktan büyük olamaz.'],
    [{ minOrder: '0' }, 'minOrder', 'Miktar sıfırdan büyük olmalı.'],
    [{ leadTime: '366' }, 'leadTime', 'Tedarik süresi 0 ile 365 gün arasında olmalı.'],
    [{ salePrice: '-5' }, 'salePrice', 'Değer negatif olamaz.'],
    [{ vat: '1800' }, 'vat', 'KDV oranı %0, %1, %10 veya %20 olmalı.'],
  ] as const)('refuses %j before sending', (patch, field, message) => {
    const e = cardErrors({ ...EMPTY_CARD, name: 'Parça', ...(patch as Partial<CardValues>) }, true) as Record<string, unknown>;
    expect(e[field]).toBe(message);
  });
});

describe('receipt form', () => {
  const base: ReceiptValues = { day: '2026-12-10', supplier: '', documentNo: '', note: '', currency: 'USD', rate: '42,5', rateDay: '2026-12-10', vatMode: 'EXCLUSIVE', lines: [{ ...newLine(row), price: '40' }] };

  it('sends a typed rate with four decimals and drops it in TL', () => {
    expect(receiptContent(base)).toMatchObject({ currency: 'USD', rate: '42.5000', rateDate: '2026-12-10' });
    const tl = receiptContent({ ...base, currency: 'TRY', rateDay: '' });
    expect(tl).not.toHaveProperty('rate');
    expect(tl).not.toHaveProperty('rateDate');
    // A card rate outside the four becomes 20 %.
    expect(tl.lines[0]).toEqual({ stockCardPublicId: 'stk_1', boxCount: '1', boxPriceCents: 4000, vatRateBps: 2000 });
  });

  it('refuses a future day, a missing rate and a fractional piece count', () => {
    const e = receiptErrors({ ...base, day: '2026-12-11', rate: '' }, '2026-12-10');
    expect([e.day, e.rate, e.any]).toEqual(['Alış tarihi bugünden sonra olamaz.', 'Kur girin.', true]);
    const pieces = receiptErrors({ ...base, lines: [{ ...newLine({ ...row, unit: 'PIECE' }), price: '1', quantity: '1,5' }] }, '2026-12-10');
    expect(pieces.lines[0]!.quantity).toBe('Miktar tam sayı olmalı.');
  });
});

describe('status legend', () => {
  const legend = (min: string, critical: string) => statusLegend(min, critical).map((x) => `${x.status} ${x.range}`);
  it.each([
    ['5', '3', ['OUT_OF_STOCK 0', 'CRITICAL ≤ 3', 'LOW ≤ 5', 'SUFFICIENT > 5']],
    ['', '', ['OUT_OF_STOCK 0', 'SUFFICIENT > 0']],
    ['', '2,5', ['OUT_OF_STOCK 0', 'CRITICAL ≤ 2,5', 'SUFFICIENT > 2,5']],
    ['1200', 'x', ['OUT_OF_STOCK 0', 'LOW ≤ 1.200', 'SUFFICIENT > 1.200']],
  ])('minimum %j, critical %j', (min, critical, expected) => {
    expect(legend(min, critical)).toEqual(expected);
  });
});
