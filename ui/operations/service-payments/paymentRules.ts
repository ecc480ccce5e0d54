import { asKurus, formatMoney, parseMoneyInput } from '../../foundation/format/money';
import { isRetryableTransport, isRetryableWithRateLimit } from '../../foundation/api/outcome';
import type { Problem } from '../../foundation/api/problem';
import type { PaymentMethod, PaymentRow, PaymentState } from './api';

export const METHOD_LABEL: Record<PaymentMethod, string> = { CASH: 'Nakit', CARD: 'Kredi Kartı', TRANSFER: 'IBAN' };
export const MAX_PAYMENT_ROWS = 5;

export function methodLabel(m: PaymentMethod | null): string {
  return m ? METHOD_LABEL[m] : 'Tahsilat';
}

export const money = (cents: number) => formatMoney(asKurus(cents)!);

export function mayTakePayments(status: string): boolean {
  return status === 'IN_PROGRESS' || status === 'COMPLETED';
}

/** Why a new row cannot be added, in the order the form names it; null when one can. */
export function addBlockReason(s: Pick<PaymentState, 'status' | 'paidAmountCents' | 'finalTotalCents' | 'paymentRows'>): string | null {
  if (s.status === 'CANCELLED') return 'İptal edilmiş servisin ödemesi güncellenemez.';
  if (!mayTakePayments(s.status)) return 'Yalnızca devam eden veya tamamlanmış servislerin ödemesi güncellenebilir.';
  if (s.status === 'IN_PROGRESS' && s.paidAmountCents === 0 && s.finalTotalCents === 0) {
    return 'Bu servisin kayıtlı tutarı 0,00₺. İlk tahsilat, tutarlar kaydedildikten sonra ya da mobil uygulamadan alınır.';
  }
  if (s.paymentRows.length >= MAX_PAYMENT_ROWS) return 'Bir serviste en fazla 5 ödeme satırı olabilir.';
  return null;
}

export interface PaymentInput {
  method: PaymentMethod | null;
  amount: string;
  note: string;
}

export interface PaymentErrors {
  method?: string;
  amount?: string;
  note?: string;
}

/** The amount the "Tümü" button fills in: what is left, plus the row being edited. */
export function fillAmount(s: Pick<PaymentState, 'remainingAmountCents'>, editing: PaymentRow | null): number {
  return s.remainingAmountCents + (editing?.amountCents ?? 0);
}

export function validatePayment(
  input: PaymentInput,
  s: Pick<PaymentState, 'paidAmountCents' | 'finalTotalCents'>,
  editing: PaymentRow | null,
): { errors: PaymentErrors; amountCents: number | null } {
  const errors: PaymentErrors = {};
  if (input.method === null && !(editing && editing.paymentMethod === null)) errors.method = 'Ödeme yöntemi seçin.';
  let amountCents: number | null = null;
  const read = parseMoneyInput(input.amount);
  if (input.amount.trim() === '') errors.amount = 'Tahsil edilen tutarı girin.';
  else if (!read.ok || read.value === null) errors.amount = 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50';
  else if (read.value < 1) errors.amount = 'Tutar en az 0,01₺ olmalıdır.';
  else if (read.value > 2_000_000_000) errors.amount = 'Tutar en fazla 20.000.000,00₺ olabilir.';
  else {
    amountCents = read.value;
    // Overpaying is refused, but an edit that does not raise an already high paid amount is fine.
    const others = s.paidAmountCents - (editing?.amountCents ?? 0);
    const next = others + amountCents;
    if (next > s.finalTotalCents && next > s.paidAmountCents) {
      errors.amount = `Kalan ödeme ${money(Math.max(0, s.finalTotalCents - others))}. Daha yüksek bir ödeme kaydedilemez.`;
    }
  }
  if (input.note.trim().length > 500) errors.note = 'Not en fazla 500 karakter olabilir.';
  return { errors, amountCents };
}

/** W of the receipt sentences: what was not saved because the receipt failed. */
export function notSavedWord(editing: boolean): string {
  return editing ? 'Değişiklik kaydedilmedi.' : 'Tahsilat kaydedilmedi.';
}

/** The sentence for a receipt upload that failed, and whether the picked file stays. */
export function receiptUploadFailure(p: Problem, editing: boolean): { text: string; keepFile: boolean } {
  const w = notSavedWord(editing);
  const keepFile = isRetryableWithRateLimit(p);
  if (p.kind === 'offline') return { text: `Dekont gönderilemedi: Bağlantı yok. ${w} Aynı dosyayla yeniden deneyebilirsiniz.`, keepFile };
  if (p.kind === 'http' && p.status === null && p.code === 'busy') return { text: `Dekont gönderilemedi: ${p.message} ${w} Aynı dosyayla yeniden deneyebilirsiniz.`, keepFile };
  if (p.kind === 'http' && p.status === 429) return { text: `Çok fazla yükleme yapıldı. Biraz sonra yeniden deneyin. ${w}`, keepFile };
  if (isRetryableTransport(p)) {
    return { text: `Dekont için yanıt alınamadı; sunucuya ulaşmış olabilir. ${w} Aynı dosyayla yeniden deneyebilirsiniz. Olmazsa dekontu yeniden seçin.`, keepFile };
  }
  return { text: `Dekont yüklenemedi: ${p.message} ${w} Başka bir dekont seçin ya da dekontsuz kaydedin.`, keepFile };
}

export function remainingAfter(totalCents: number, paidCents: number): string {
  return money(Math.max(0, totalCents - paidCents));
}

export function sizeText(bytes: number): string {
  if (bytes < 1024 * 1024) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1).replace('.', ',')} MB`;
}
