import { isNoAnswer } from '../../foundation/api/outcome';
import type { Problem } from '../../foundation/api/problem';
import { toE164 } from '../../foundation/format/phone';

// ---- shop page ----

export interface ShopValues {
  name: string;
  phone: string;
}

export function shopErrors(v: ShopValues): Partial<Record<keyof ShopValues, string>> {
  const e: Partial<Record<keyof ShopValues, string>> = {};
  const name = v.name.trim();
  if (name === '') e.name = 'İşletme adı zorunludur.';
  else if (name.length > 120) e.name = 'İşletme adı en fazla 120 karakter olabilir.';
  if (v.phone.trim() !== '' && !toE164(v.phone)) e.phone = 'Geçerli bir telefon numarası girin.';
  return e;
}

/** Only what changed: the trimmed name when it differs, the phone when its value differs (null when emptied). */
export function shopPatch(stored: { name: string; phone: string | null }, initialPhoneText: string, v: ShopValues): { name?: string; phone?: string | null } {
  const out: { name?: string; phone?: string | null } = {};
  if (v.name.trim() !== stored.name) out.name = v.name.trim();
  if (v.phone !== initialPhoneText) {
    const next = v.phone.trim() === '' ? null : toE164(v.phone);
    if (next !== stored.phone) out.phone = next;
  }
  return out;
}

// ---- rules page ----

export const REQUIRED_FIELDS = [
  ['fuel', 'Yakıt tipi'],
  ['variant', 'Model (varyant)'],
  ['transmission', 'Şanzıman'],
  ['bodyType', 'Kasa tipi'],
  ['year', 'Yıl'],
] as const;
export type RequiredField = (typeof REQUIRED_FIELDS)[number][0];

export interface BusinessRules {
  costEntryRequired: boolean;
  defaultProfitPercent?: number;
  requiredFields: Record<RequiredField, boolean>;
}

export interface RulesValues {
  costEntryRequired: boolean;
  percent: string;
  requiredFields: Record<RequiredField, boolean>;
}

export const PERCENT_ERROR = 'Kâr yüzdesi 0 ile 100 arasında bir tam sayı olmalı.';

export function percentError(text: string, stored: number | undefined): string | undefined {
  if (text === '' && stored === undefined) return undefined;
  if (!/^\d{1,3}$/.test(text) || Number(text) > 100) return PERCENT_ERROR;
  return undefined;
}

export function rulesPatch(stored: BusinessRules, v: RulesValues): Partial<Omit<BusinessRules, 'requiredFields'>> & { requiredFields?: Partial<Record<RequiredField, boolean>> } {
  const out: ReturnType<typeof rulesPatch> = {};
  if (v.costEntryRequired !== stored.costEntryRequired) out.costEntryRequired = v.costEntryRequired;
  if (/^\d{1,3}$/.test(v.percent) && Number(v.percent) !== stored.defaultProfitPercent) out.defaultProfitPercent = Number(v.percent);
  const fields: Partial<Record<RequiredField, boolean>> = {};
  for (const [k] of REQUIRED_FIELDS) if (v.requiredFields[k] !== stored.requiredFields[k]) fields[k] = v.requiredFields[k];
  if (Object.keys(fields).length > 0) out.requiredFields = fields;
  return out;
}

// ---- export page ----

export type ExportEnd = 'quota' | 'failed' | 'lost' | 'expired';

/** How a failed read or start of the export ends. */
export function exportStepFailure(p: Problem): ExportEnd {
  return isQuota(p) ? 'quota' : 'failed';
}

function isQuota(p: Problem): boolean {
  return (p.kind === 'http' && p.status === 429) || p.code === 'EXPORT_QUOTA_EXCEEDED';
}

/** How a failed save of the ready workbook ends. */
export function exportSaveFailure(p: Problem): ExportEnd {
  if (isQuota(p)) return 'quota';
  if (p.kind === 'http' && (p.status === 400 || p.status === 404)) return 'expired';
  if (isNoAnswer(p) || (p.kind === 'http' && p.status !== null && (p.status === 408 || p.status < 400))) return 'lost';
  if (p.kind === 'http' && (p.status !== null || p.code === 'invalidRequest' || p.code === 'busy' || p.code === 'storageNotSet')) return 'failed';
  return 'lost';
}

export const EXPORT_POLL_MS = 2_000;
export const EXPORT_GIVE_UP_MS = 90_000;

// ---- import page ----

export const MAX_FILES = 10;
export const MAX_FILE_BYTES = 20 * 1024 * 1024;
export const MAX_TOTAL_BYTES = 80 * 1024 * 1024;

export function importError(sizes: readonly number[]): string | null {
  if (sizes.length === 0) return 'En az bir dosya seçin.';
  if (sizes.length > MAX_FILES) return 'En fazla 10 dosya yüklenebilir.';
  if (sizes.some((s) => s > MAX_FILE_BYTES)) return 'Dosya en fazla 20 MB olabilir.';
  if (sizes.reduce((a, b) => a + b, 0) > MAX_TOTAL_BYTES) return 'Dosyaların toplam boyutu 80 MB sınırını aşıyor.';
  return null;
}

const oneDecimal = (n: number) => n.toFixed(1).replace('.', ',').replace(/,0$/, '');

/** "512 B", "1,5 KB", "10 KB", "20 MB". */
export function fileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) {
    const kb = bytes / 1024;
    return `${kb < 10 ? oneDecimal(kb) : Math.round(kb)} KB`;
  }
  const mb = bytes / (1024 * 1024);
  return `${mb < 100 ? oneDecimal(mb) : Math.round(mb)} MB`;
}

export const IMPORT_STATUS: Record<string, { label: string; tone: 'info' | 'warning' | 'good' | 'bad'; sentence: string | null }> = {
  UPLOADED: { label: 'Alındı', tone: 'info', sentence: 'Ekibimiz en kısa sürede işleme alacak.' },
  IN_REVIEW: { label: 'İncelemede', tone: 'info', sentence: 'Dosyalarınız inceleniyor.' },
  NEEDS_CUSTOMER_INFO: { label: 'Bilgi bekleniyor', tone: 'warning', sentence: 'Ekibimiz sizinle iletişime geçecek.' },
  NORMALIZED: { label: 'Hazırlanıyor', tone: 'info', sentence: 'Ekibimiz en kısa sürede işleme alacak.' },
  READY: { label: 'Aktarıma hazır', tone: 'info', sentence: 'Ekibimiz en kısa sürede işleme alacak.' },
  IMPORTING: { label: 'Aktarılıyor', tone: 'info', sentence: 'Kayıtlarınız Velmora’ya yazılıyor.' },
  IMPORTED: { label: 'Aktarıldı', tone: 'good', sentence: null },
  FAILED: { label: 'Tamamlanamadı', tone: 'bad', sentence: 'Aktarım tamamlanamadı. Yeni bir talep gönderebilirsiniz.' },
};

// ---- legal texts ----

export interface LegalPart {
  title: string;
  date: string;
  version: string;
  lines: string[];
}

/** The one built-in text split at its two heading lines; each part's first three lines are title, date, version. */
export function splitLegal(text: string, termsHeading: string, kvkkHeading = 'KVKK Aydınlatma Metni'): { terms: LegalPart; kvkk: LegalPart } {
  const lines = text.split('\n').map((l) => l.trim());
  const t = lines.indexOf(termsHeading);
  const k = lines.indexOf(kvkkHeading);
  const part = (from: number, to: number): LegalPart => {
    const body = lines.slice(from, to);
    return { title: body[0] ?? '', date: body[1] ?? '', version: body[2] ?? '', lines: body.slice(3).filter((l) => l !== '') };
  };
  return t < k ? { terms: part(t, k), kvkk: part(k, lines.length) } : { kvkk: part(k, t), terms: part(t, lines.length) };
}

/** A line of a one- or two-digit number, ". " and text, at most 80 characters, is a sub-heading. */
export function isSubHeading(line: string): boolean {
  return line.length <= 80 && /^\d{1,2}\. \S/.test(line);
}

// ---- navigation ----

export type PageAccess = 'owner' | 'everyone';

export function isShopOwner(m: { role: string; status: string } | null | undefined): boolean {
  return m?.role === 'OWNER' && m.status === 'ACTIVE';
}
