import { ensurePeriod } from '../format/text';
import type { Problem } from './problem';

/** The write may have been applied: nothing trustworthy came back. */
export function isNoAnswer(p: Problem): boolean {
  if (p.kind === 'network' || p.kind === 'badResponse') return true;
  return p.kind === 'http' && p.status !== null && p.status >= 500;
}

/** Worth resending as is (uploads, payments). */
export function isRetryableTransport(p: Problem): boolean {
  if (p.kind === 'network' || p.kind === 'badResponse') return true;
  if (p.kind !== 'http' || p.status === null) return false;
  return p.status === 408 || p.status >= 500 || p.status < 400;
}

/** Payment proofs also wait out rate limits, being offline and a busy host. */
export function isRetryableWithRateLimit(p: Problem): boolean {
  if (isRetryableTransport(p) || p.kind === 'offline') return true;
  if (p.kind !== 'http') return false;
  return p.status === 429 || (p.status === null && p.code === 'busy');
}

const CODE_SENTENCES: Record<string, string> = {
  CLIENT_REQUEST_PAYLOAD_MISMATCH:
    'Önceki deneme kaydedilmiş olabilir. Listeyi kontrol edin; kayıt yoksa bu formu kapatıp yeniden açın.',
  DRAFT_UNSAVED_PRICE_CHANGES:
    'Bu servisin kaydedilmemiş tutar değişiklikleri var. Tahsilat, tutarlar mobil uygulamada kaydedildikten sonra alınır.',
  STOCK_CARD_SHORT_CODE_TAKEN: 'Bu stok kodu başka bir kartta kullanılıyor.',
  STOCK_CARD_COST_FORBIDDEN: 'Hedef alış fiyatı için finans yetkisi gerekir.',
  ATTENDANCE_REQUIRED: 'İşlem yapabilmek için önce mesai girişinizi yapmanız gerekiyor.',
  STOCK_ISSUE_CUSTOMER_FORBIDDEN: 'Satış için müşteri listesini görme yetkisi gerekir.',
  SERVICE_STOCK_LINES_QUOTE_FROZEN: 'Teklife bağlı serviste parça eklemek için ticari düzenleme yetkisi gerekir.',
  RECENT_AUTH_REQUIRED:
    'Bu işlem için yakın zamanda giriş yapmış olmanız gerekiyor. Çıkış yapıp yeniden giriş yapın, sonra tekrar deneyin.',
};

/** The sentence shown for a failed write. */
export function composeWriteMessage(p: Problem): string {
  if (p.kind === 'offline') return 'Bağlantı yok. Kayıt gönderilmedi.';
  if (p.code !== undefined && Object.hasOwn(CODE_SENTENCES, p.code)) return CODE_SENTENCES[p.code]!;
  if (isNoAnswer(p)) {
    return `${ensurePeriod(p.message)} Kayıt yapılmış olabilir; listeyi kontrol edin, gerekirse yeniden deneyin.`;
  }
  if (p.kind === 'http' && p.detail !== undefined) {
    if (p.code === 'COLLECTION_ALLOCATED_PAYMENT') {
      return `${ensurePeriod(p.detail)} Müşteriler ekranında müşterinin Cari hesap bölümünden değiştirin.`;
    }
    return p.detail;
  }
  return ensurePeriod(p.message);
}

/** A screen's own sentence around a problem, shown through the detail rule. */
export function wrapProblem(p: Problem, sentence: string): Problem {
  return { kind: 'http', status: 409, message: p.message, detail: sentence };
}
