export interface NameValues {
  firstName: string;
  lastName: string;
}

/** The stored name split at its first space: "Ayşe Nur Kaya" → "Ayşe" / "Nur Kaya". */
export function splitName(fullName: string): NameValues {
  const t = fullName.trim();
  const i = t.indexOf(' ');
  return i < 0 ? { firstName: t, lastName: '' } : { firstName: t.slice(0, i), lastName: t.slice(i + 1).trim() };
}

export function nameErrors(v: NameValues): Partial<Record<keyof NameValues, string>> {
  const errors: Partial<Record<keyof NameValues, string>> = {};
  const first = v.firstName.trim();
  const last = v.lastName.trim();
  if (first === '') errors.firstName = 'Ad zorunludur.';
  else if (first.length > 60) errors.firstName = 'Ad en fazla 60 karakter olabilir.';
  if (last === '') errors.lastName = 'Soyad zorunludur.';
  else if (last.length > 60) errors.lastName = 'Soyad en fazla 60 karakter olabilir.';
  return errors;
}
