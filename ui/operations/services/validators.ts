import type { DetailsPatch } from './writes';

const KM_TEXT = /^(\d{1,7}|\d{1,3}(\.\d{3}){1,2})$/;

/** "1.234.567" and "1234567" are the same reading; eight digits or stray signs are not. */
export function parseKm(text: string): number | null {
  const t = text.trim();
  if (!KM_TEXT.test(t)) return null;
  const digits = t.replace(/\./g, '');
  return digits.length > 7 ? null : Number(digits);
}

export const KM_ERROR = 'Kilometre 0 veya daha büyük bir tam sayı olmalı.';

export const SERVICE_TYPES = [
  'Periyodik Bakım',
  'Yağ Değişimi',
  'Fren Kontrolü',
  'Arıza Tespiti',
  'Lastik İşlemi',
  'Kaporta/Boya',
  'Elektrik',
  'Diğer',
] as const;
export const OTHER_TYPE = 'Diğer';

/** A stored type that is one of the choices selects it; any other text is a custom type. */
export function prefillType(stored: string | null): { choice: string; custom: string } {
  const t = stored?.trim() ?? '';
  if (t === '') return { choice: '', custom: '' };
  if (t !== OTHER_TYPE && (SERVICE_TYPES as readonly string[]).includes(t)) return { choice: t, custom: '' };
  return { choice: OTHER_TYPE, custom: t };
}

export interface DetailsForm {
  choice: string;
  custom: string;
  km: string;
  reason: string;
}

export interface DetailsOriginal {
  serviceType: string | null;
  currentKm: number | null;
  description: string | null;
}

export type DetailsErrors = Partial<Record<'type' | 'km' | 'reason', string>>;

/**
 * Checks only what changed (the type always) and answers the patch of changed fields; an
 * empty patch means nothing to send.
 */
export function checkDetails(
  f: DetailsForm,
  o: DetailsOriginal,
  partJob: boolean,
): { errors: DetailsErrors; patch: DetailsPatch } {
  const errors: DetailsErrors = {};
  const patch: DetailsPatch = {};
  if (!partJob) {
    const type = (f.choice === OTHER_TYPE ? f.custom : f.choice).trim();
    if (type === '') errors.type = 'İşlem türü zorunludur.';
    else if (type.length > 80) errors.type = 'İşlem türü en fazla 80 karakter olabilir.';
    else if (type !== (o.serviceType?.trim() ?? '')) patch.serviceType = type;
    const originalKm = o.currentKm === null ? '' : String(o.currentKm);
    if (f.km.trim().replace(/\./g, '') !== originalKm) {
      const km = parseKm(f.km);
      if (km === null) errors.km = KM_ERROR;
      else patch.currentKm = km;
    }
  }
  const reason = f.reason.trim();
  if (reason !== (o.description?.trim() ?? '')) {
    if (reason.length > 2000) {
      errors.reason = partJob ? 'Açıklama en fazla 2000 karakter olabilir.' : 'Geliş nedeni en fazla 2000 karakter olabilir.';
    } else patch.description = reason === '' ? null : reason;
  }
  return { errors, patch: Object.keys(errors).length ? {} : patch };
}

export const NOTE_MAX = 500;
export const NOTE_ERROR = 'Not en fazla 500 karakter olabilir.';

export const CANCEL_REASONS = ['Müşteri vazgeçti', 'Yanlışlıkla açıldı', 'Araç servise gelmedi', 'Diğer'] as const;

export function cancelReasons(partJob: boolean): readonly string[] {
  return partJob ? CANCEL_REASONS.filter((r) => r !== 'Araç servise gelmedi') : CANCEL_REASONS;
}

/** The reason as sent, or null while it is not complete. */
export function cancelReasonText(choice: string, note: string): string | null {
  if (!choice) return null;
  if (choice !== OTHER_TYPE) return choice;
  const n = note.trim();
  return n === '' || n.length > 120 ? null : `Diğer: ${n}`;
}
