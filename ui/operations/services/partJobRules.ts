import { isNoAnswer } from '../../foundation/api/outcome';
import type { Problem } from '../../foundation/api/problem';
import { toE164 } from '../../foundation/format/phone';
import { ensurePeriod, trLower } from '../../foundation/format/text';
import type { Customer } from '../../records/customers/api';

export const CUSTOMER_READ_LIMIT = 100;
const SHOWN = 20;

/** Only corporate, non-archived customers can send a part; the list is cut at twenty. */
export function senderChoices(read: readonly Customer[], query: string) {
  const q = trLower(query.trim());
  const digits = query.replace(/\D/g, '');
  const matches = read.filter(
    (c) =>
      c.customerType === 'CORPORATE' &&
      !c.isArchived &&
      !c.archivedAt &&
      (q === '' ||
        trLower(c.displayName).includes(q) ||
        (digits !== '' && ((c.phone ?? '').replace(/\D/g, '').includes(digits) || (c.taxIdentityNumber ?? '').includes(digits)))),
  );
  const full = read.length >= CUSTOMER_READ_LIMIT;
  return {
    shown: matches.slice(0, SHOWN),
    truncated: full || matches.length > SHOWN ? 'Liste kısaltıldı: işletmeyi adıyla arayın.' : null,
    empty:
      matches.length > 0
        ? null
        : full
          ? 'İlk 100 kayıtta uygun kurumsal müşteri yok. İşletmenin adını yazarak arayın.'
          : 'Kurumsal müşteri bulunamadı.',
  };
}

/** Recent part types, trimmed and without case repeats, holding what is typed. */
export function partTypeSuggestions(recent: readonly string[], typed: string): string[] {
  const seen = new Set<string>();
  const q = trLower(typed.trim());
  const out: string[] = [];
  for (const raw of recent) {
    const t = raw.trim();
    const key = trLower(t);
    if (t === '' || seen.has(key)) continue;
    seen.add(key);
    if (key.includes(q)) out.push(t);
  }
  return out;
}

export interface PartJobFields {
  customerPublicId: string | null;
  partType: string;
  broughtByName: string;
  phone: string;
  description: string;
}

export type PartJobErrors = Partial<Record<'customer' | 'partType' | 'broughtByName' | 'phone' | 'description', string>>;

export function checkPartJob(f: PartJobFields): { errors: PartJobErrors; phone: string | undefined } {
  const e: PartJobErrors = {};
  if (!f.customerPublicId) e.customer = 'Gönderen işletmeyi seçin.';
  const type = f.partType.trim();
  if (type === '') e.partType = 'Parça türünü yazın.';
  else if (type.length > 80) e.partType = 'Parça türü en fazla 80 karakter olabilir.';
  const name = f.broughtByName.trim();
  if (name === '') e.broughtByName = 'Getiren kişinin adını yazın.';
  else if (name.length > 120) e.broughtByName = 'Getiren kişi en fazla 120 karakter olabilir.';
  let phone: string | undefined;
  if (f.phone.trim() !== '') {
    phone = toE164(f.phone) ?? undefined;
    if (!phone) e.phone = 'Geçerli bir telefon numarası girin.';
  }
  if (f.description.trim().length > 2000) e.description = 'Açıklama en fazla 2000 karakter olabilir.';
  return { errors: e, phone };
}

export type FeatureState = 'on' | 'off' | 'unknown';

/** A first failure of the part-job request; a 404 is read after the features were asked again. */
export function partJobFailureText(p: Problem, feature: FeatureState): { text: string; unknown: boolean } {
  if (isNoAnswer(p)) return { text: 'Parça işi için yanıt alınamadı; açılmış olabilir.', unknown: true };
  let reason = ensurePeriod(p.detail ?? p.message);
  if (p.kind === 'http' && p.status === 404) {
    reason =
      feature === 'off'
        ? 'Parça işi özelliği şu anda kapalı.'
        : feature === 'on'
          ? 'Seçilen işletme artık kayıtlı değil. Başka bir işletme seçin.'
          : 'Parça işi özelliği kapalı ya da seçilen işletme artık kayıtlı değil. Formu kapatıp Servisler ekranını yenileyin.';
  }
  const tail = p.code === 'PART_JOB_CLIENT_REQUEST_MISMATCH' ? ' Formu kapatıp yeniden açın.' : '';
  return { text: `Parça işi açılamadı: ${reason}${tail}`, unknown: false };
}

export function partJobResendText(p: Problem): string {
  const tail = 'Önceki deneme parça işini açmış olabilir; sonucu görmek için bu formdan yeniden gönderin.';
  if (isNoAnswer(p)) return 'Parça işi için yine yanıt alınamadı; açılmış olabilir.';
  if (p.kind === 'offline') return `Yeniden gönderilemedi: Bağlantı yok. ${tail}`;
  return `Yeniden gönderim kabul edilmedi: ${ensurePeriod(p.detail ?? p.message)} ${tail}`;
}
