import { describe, expect, it } from 'vitest';
import type { CardDetail, CardRow } from './api';
import { cardBody, cardErrors, cardValues, EMPTY_CARD } from './cardModel';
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
    const body = cardBody(EMPTY_CARD, { ...EMPTY_CARD, name: ' Fren hidroliği ', unit: 'LITER', packageQuantity: '0,5', salePrice: '1.250,50', oemCodes: 'A1, a1 ,B2' }, false, false);
    expect(body).toEqual({ name: 'Fren hidroliği', unit: 'LITER', packageQuantity: '0.5', defaultSaleUnitCents: 125_050, oemCodes: ['A1', 'B2'], isActive: true });
  });

  it.each([
    [{ name: '' }, 'name', 'Parça adı gerekli.'],
    [{ minStock: '2', criticalStock: '3' }, 'criticalStock', 'Kritik seviye minimum stoktan büyük olamaz.'],
    [{ minOrder: '0' }, 'minOrder', 'Miktar sıfırdan büyük olmalı.'],
    [{ leadTime: '366' }, 'leadTime', 'Tedarik süresi 0 ile 365 gün arasında olmalı.'],
    [{ salePrice: '-5' }, 'salePrice', 'Değer negatif olamaz.'],
    [{ vat: '1800' }, 'vat', 'KDV oranı %0, %1, %10 veya %20 olmalı.'],
  ] as const)('refuses %j before sending', (patch, field, message) => {
    const e = cardErrors({ ...EMPTY_CARD, name: 'Parça', ...patch }, true) as Record<string, unknown>;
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
