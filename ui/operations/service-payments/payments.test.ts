import { describe, expect, it } from 'vitest';
import { serviceRecord, storedLine } from '../service-amounts/fixtures';
import { completeBodySchema, paymentStateSchema, type PaymentRow } from './api';
import { completionPlan } from './completionPlan';
import { addBlockReason, receiptUploadFailure, validatePayment } from './paymentRules';

const row = (amountCents: number, over: Partial<PaymentRow> = {}): PaymentRow => ({
  amountCents,
  attachment: null,
  createdAt: '2026-11-03T09:00:00.000Z',
  editable: true,
  paymentMethod: 'CASH',
  publicId: `pay_${amountCents}`,
  ...over,
});

describe('payment amount rules', () => {
  const input = (amount: string) => ({ method: 'CASH' as const, amount, note: '' });
  const paidInFull = { paidAmountCents: 100_000, finalTotalCents: 100_000 };

  it.each([
    // amount, state, edited row, expected error
    ['900', paidInFull, row(100_000), undefined],
    ['0,01', paidInFull, null, 'Kalan ödeme 0,00₺. Daha yüksek bir ödeme kaydedilemez.'],
    ['1000,01', paidInFull, row(100_000), 'Kalan ödeme 1.000,00₺. Daha yüksek bir ödeme kaydedilemez.'],
    // Paid 1.200 on a total lowered to 1.000: an edit may keep paid at or below 1.200.
    ['1200', { paidAmountCents: 120_000, finalTotalCents: 100_000 }, row(120_000), undefined],
    ['1200,01', { paidAmountCents: 120_000, finalTotalCents: 100_000 }, row(120_000), 'Kalan ödeme 1.000,00₺. Daha yüksek bir ödeme kaydedilemez.'],
    ['', paidInFull, null, 'Tahsil edilen tutarı girin.'],
    ['12,345', paidInFull, null, 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50'],
    ['0', paidInFull, null, 'Tutar en az 0,01₺ olmalıdır.'],
    ['20.000.000,01', { paidAmountCents: 0, finalTotalCents: 2_000_000_000 }, null, 'Tutar en fazla 20.000.000,00₺ olabilir.'],
  ])('%j against %j', (amount, state, editing, error) => {
    expect(validatePayment(input(amount), state, editing).errors.amount).toBe(error);
  });

  it('needs a method unless the edited row never had one, and caps the note', () => {
    const noMethod = { method: null, amount: '10', note: 'x'.repeat(501) };
    const s = { paidAmountCents: 0, finalTotalCents: 100_000 };
    expect(validatePayment(noMethod, s, null).errors).toEqual({ method: 'Ödeme yöntemi seçin.', note: 'Not en fazla 500 karakter olabilir.' });
    expect(validatePayment({ ...noMethod, note: '' }, s, row(500, { paymentMethod: null })).errors).toEqual({});
  });

  it.each([
    ['CANCELLED', 0, 0, 0, 'İptal edilmiş servisin ödemesi güncellenemez.'],
    ['DRAFT', 0, 100, 0, 'Yalnızca devam eden veya tamamlanmış servislerin ödemesi güncellenebilir.'],
    ['IN_PROGRESS', 0, 0, 0, 'Bu servisin kayıtlı tutarı 0,00₺. İlk tahsilat, tutarlar kaydedildikten sonra ya da mobil uygulamadan alınır.'],
    ['COMPLETED', 0, 0, 0, null],
    ['IN_PROGRESS', 500, 1000, 5, 'Bir serviste en fazla 5 ödeme satırı olabilir.'],
    ['IN_PROGRESS', 500, 1000, 4, null],
  ])('%s paid %d total %d with %d rows', (status, paid, total, rows, reason) => {
    const s = { status, paidAmountCents: paid, finalTotalCents: total, paymentRows: Array.from({ length: rows }, (_, i) => row(100 + i)) };
    expect(addBlockReason(s)).toBe(reason);
  });

  it.each([
    [{ kind: 'offline', status: null, message: 'Çevrimdışı' }, 'Dekont gönderilemedi: Bağlantı yok. Tahsilat kaydedilmedi. Aynı dosyayla yeniden deneyebilirsiniz.', true],
    [{ kind: 'http', status: 429, message: 'x' }, 'Çok fazla yükleme yapıldı. Biraz sonra yeniden deneyin. Tahsilat kaydedilmedi.', true],
    [{ kind: 'network', status: null, message: 'x' }, 'Dekont için yanıt alınamadı; sunucuya ulaşmış olabilir. Tahsilat kaydedilmedi. Aynı dosyayla yeniden deneyebilirsiniz. Olmazsa dekontu yeniden seçin.', true],
    [{ kind: 'http', status: 413, message: 'Dosya çok büyük.' }, 'Dekont yüklenemedi: Dosya çok büyük. Tahsilat kaydedilmedi. Başka bir dekont seçin ya da dekontsuz kaydedin.', false],
  ] as const)('a receipt upload failing with %j', (p, text, keepFile) => {
    expect(receiptUploadFailure({ ...p }, false)).toEqual({ text, keepFile });
  });

  it('reads the payment state loosely but its rows strictly', () => {
    const answer = { publicId: 's', status: 'IN_PROGRESS', updatedAt: 'u', finalTotalCents: 1, paidAmountCents: 0, remainingAmountCents: 1, overpaidAmountCents: 0, paymentStatus: 'PAYMENT_WAITING', paymentRows: [row(5)], items: [], extra: true };
    expect(paymentStateSchema.safeParse(answer).success).toBe(true);
    expect(paymentStateSchema.safeParse({ ...answer, paymentRows: [{ ...row(5), secret: 1 }] }).success).toBe(false);
  });
});

describe('completion plan', () => {
  const lines = [
    storedLine({ publicId: 'sli_op000001', title: 'Bakım işçiliği', unitAmountCents: 120_000, lineChargeCents: 120_000 }),
    storedLine({ publicId: 'sli_oil00001', lineKind: 'PART', partSource: 'SHOP_CARD', stockCard: { publicId: 'card_oil', packageQuantity: null }, unit: 'LITER', stockQuantity: '4.500000', title: 'Motor yağı', unitAmountCents: 40_000, lineChargeCents: 180_000 }),
  ];
  const r = serviceRecord({ items: lines, laborChargeCents: 30_000, laborDiscountCents: 5_000 });
  const draftOf = (completionDraft: unknown) => ({ publicId: r.publicId, status: r.status, updatedAt: r.updatedAt, completionDraft });
  const sameDraft = {
    laborCharge: '300',
    discountCharge: '50',
    items: [
      { publicId: 'sli_op000001', title: 'Bakım işçiliği', quantity: '1', unitAmount: '1200', lineKind: 'OPERATION' },
      { publicId: 'sli_oil00001', title: 'Motor yağı ', quantity: '1', unitAmount: '400', lineKind: 'PART', partSource: 'SHOP_CARD', stockCardPublicId: 'card_oil', unit: 'LITER', stockQuantity: '4.5', offStock: false },
      { title: '', unitAmount: '' },
    ],
  };

  it('sends the stored lines when the draft is empty or equal', () => {
    for (const d of [null, sameDraft]) {
      const plan = completionPlan(r, draftOf(d));
      expect(plan.ok).toBe(true);
      if (!plan.ok) return;
      expect(plan.items[1]).toEqual({ title: 'Motor yağı', quantity: 1, unitAmountCents: 40_000, publicId: 'sli_oil00001', lineKind: 'PART', partSource: 'SHOP_CARD', unit: 'LITER', stockCardPublicId: 'card_oil', stockQuantity: '4.5', priceIncludesVat: false });
      const body = { items: plan.items, laborChargeCents: plan.laborChargeCents, laborDiscountCents: plan.laborDiscountCents, serviceCategory: 'Periyodik Bakım', completionClientRequestId: '12345678-1234-4234-8234-123456789abc', expectedUpdatedAt: r.updatedAt };
      expect(completeBodySchema.safeParse(body).success).toBe(true);
    }
  });

  it.each([
    ['one extra non-blank draft item', draftOf({ ...sameDraft, items: [...sameDraft.items, { title: 'Ek iş', unitAmount: '10' }] })],
    ['a different labour charge', draftOf({ ...sameDraft, laborCharge: '310' })],
    ['an unknown key on an item', draftOf({ ...sameDraft, items: [{ ...sameDraft.items[0], offStockCostCleared: true }, sameDraft.items[1]] })],
  ])('refuses a draft with %s', (_name, d) => {
    const plan = completionPlan(r, d);
    expect(plan.ok ? null : plan.reasons).toEqual([
      'Bu servisin mobil uygulamada kaydedilmiş, kayıtlı satırlardan farklı tutarları var. Masaüstü servisi yalnız kayıtlı satırlarla tamamlar; Servisi mobil uygulamada tamamlayın.',
    ]);
  });

  it('names each line that cannot go out, once per reason', () => {
    const bad = serviceRecord({
      laborChargeCents: null,
      items: [storedLine({ title: 'Far', quantity: 0 }), storedLine({ title: 'Far', quantity: 0 }), storedLine({ title: 'Boya', unitAmountCents: null }), storedLine({ lineKind: 'PART', title: 'Yağ', stockQuantity: '1.2345' })],
    });
    const plan = completionPlan(bad, { publicId: bad.publicId, status: bad.status, updatedAt: bad.updatedAt, completionDraft: null });
    expect(plan.ok ? null : plan.reasons).toEqual([
      '"Far" satırının adedi 1 ile 100 arasında bir tam sayı değil; servisi mobil uygulamada tamamlayın.',
      '"Boya" satırının tutarı kayıtlı değil. Tutarlar mobil uygulamada girilir; servisi mobil uygulamada tamamlayın.',
      '"Yağ" satırının stok miktarı masaüstünden gönderilemez; servisi mobil uygulamada tamamlayın.',
      'İşçilik ücreti kayıtlı değil. Tutarlar mobil uygulamada girilir; servisi mobil uygulamada tamamlayın.',
    ]);
    expect(completionPlan(r, { ...draftOf(null), updatedAt: 'other' })).toEqual({ ok: false, reasons: ['Servis okunurken değişti. Bilgileri yeniden okuyun.'], moved: true });
  });
});
