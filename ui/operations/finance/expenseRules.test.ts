import { describe, expect, it } from 'vitest';
import { EMPTY_EXPENSE, expenseErrors, expenseFields, vatHint, type ExpenseValues } from './expenseRules';

const today = '2026-03-10';
const basic = (patch: Partial<ExpenseValues>): ExpenseValues => ({ ...EMPTY_EXPENSE('BASIC', today), category: 'FUEL', method: 'CASH', amount: '120', ...patch });
const equipment = (patch: Partial<ExpenseValues>): ExpenseValues => ({ ...EMPTY_EXPENSE('EQUIPMENT', today), category: 'MACHINERY', name: 'Kompresör', method: 'CARD', amount: '500', ...patch });

describe('expense form', () => {
  it.each([
    [basic({ vat: 2000 }), 'Tutar KDV dahildir. KDV tutarı: 20,00₺ · KDV hariç: 100,00₺'],
    [basic({ amount: '1', vat: 100 }), 'Tutar KDV dahildir. KDV tutarı: 0,01₺ · KDV hariç: 0,99₺'],
    [basic({ vat: null }), 'İsteğe bağlı. Tutar KDV dahil yazılır; oran seçilirse KDV ayrıca gösterilir.'],
  ])('VAT hint %#', (values, hint) => {
    expect(vatHint(values)).toBe(hint);
  });

  it.each([
    [equipment({ day: '2026-03-11' }), 'day', 'İleri tarih seçilemez.'],
    [equipment({ day: '1999-12-31' }), 'day', 'Tarih geçersiz.'],
    [equipment({ quantityMode: true, quantity: '1000', unitPrice: '100.000,01' }), 'amount', 'Hesaplanan tutar çok yüksek.'],
    [equipment({ quantityMode: true, quantity: '0', unitPrice: '5' }), 'quantity', 'Adet 1 veya daha büyük bir tam sayı olmalıdır.'],
    [equipment({ quantityMode: true, quantity: '100001', unitPrice: '5' }), 'quantity', 'Adet en fazla 100.000 olabilir.'],
    [equipment({ quantityMode: true, quantity: '2', unitPrice: '' }), 'unitPrice', 'Birim fiyat 0’dan büyük olmalıdır.'],
    [equipment({ name: '' }), 'name', 'Gider adı girin.'],
    [equipment({ warranty: '2101-01-01' }), 'warranty', 'Garanti bitişi geçersiz.'],
    [basic({ amount: '1.000.001' }), 'amount', 'Tutar çok yüksek.'],
    [basic({ amount: '0' }), 'amount', 'Tutar 0’dan büyük olmalıdır.'],
    [basic({ amount: '12,345' }), 'amount', 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50'],
    [basic({ category: '' }), 'category', 'Kategori seçin.'],
    [basic({ method: '' }), 'method', 'Ödeme yöntemi seçin.'],
  ] as const)('refuses %#: %s', (values, field, text) => {
    expect(expenseErrors(values, today)[field]).toBe(text);
  });

  it('sends the rate on an edit only when it was changed', () => {
    expect(expenseFields(basic({ vat: 2000 }), true)).not.toHaveProperty('vatRateBps');
    expect(expenseFields(basic({ vat: null, vatChanged: true }), true)).toHaveProperty('vatRateBps', 0);
    expect(expenseFields(basic({ vat: 1000 }), false)).toHaveProperty('vatRateBps', 1000);
  });

  it('never sends brand, serial or warranty for a renovation, and leaves empty texts out', () => {
    const body = expenseFields(equipment({ category: 'RENOVATION', brandModel: 'X', serial: 'S1', warranty: '2027-01-01', workArea: 'Lift alanı', vendor: '  ' }), false);
    expect(body).toEqual({ subcategory: 'RENOVATION', name: 'Kompresör', occurredOn: today, paymentMethod: 'CARD', entryMode: 'DIRECT_TOTAL', amountCents: 50_000, workArea: 'Lift alanı' });
  });
});
