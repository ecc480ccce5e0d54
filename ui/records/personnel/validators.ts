import { toE164 } from '../../foundation/format/phone';

export interface NameFields {
  firstName: string;
  lastName: string;
}

export type FieldErrors = Partial<Record<'firstName' | 'lastName' | 'phone', string>>;

export const collapse = (s: string) => s.replace(/\s+/g, ' ').trim();

export function fullNameOf(v: NameFields): string {
  return collapse(`${v.firstName} ${v.lastName}`);
}

export function nameErrors(v: NameFields): FieldErrors {
  const e: FieldErrors = {};
  if (collapse(v.firstName) === '') e.firstName = 'Ad zorunludur.';
  if (collapse(v.lastName) === '') e.lastName = 'Soyad zorunludur.';
  if (!e.firstName && !e.lastName && fullNameOf(v).length > 120) e.lastName = 'Ad ve soyad birlikte en fazla 120 karakter olabilir.';
  return e;
}

export function phoneError(typed: string): string | undefined {
  if (typed.trim() === '') return 'Telefon numarası zorunludur.';
  return toE164(typed) ? undefined : 'Geçerli bir telefon numarası girin.';
}

/** The stored name split at its first space, as the edit form shows it. */
export function splitFullName(full: string): NameFields {
  const t = full.trim();
  const i = t.indexOf(' ');
  return i < 0 ? { firstName: t, lastName: '' } : { firstName: t.slice(0, i), lastName: t.slice(i + 1).trim() };
}
