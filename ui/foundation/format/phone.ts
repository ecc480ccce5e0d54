// The one phone rule of the UI. The service stores numbers in E.164 ("+905320001101"); people
// type Turkish numbers every usual way ("0532 000 11 01", "+90 532…", "532 000 11 01").

/** "+" then 8–15 digits, no leading zero: what the service stores and takes. */
export const E164_PATTERN = /^\+[1-9]\d{7,14}$/;

const TR_STORED = /^\+90(\d{3})(\d{3})(\d{2})(\d{2})$/;

/**
 * The national digits of a typed Turkish number: the separators go, then a "90" country code
 * (only where more than ten digits were typed) or a trunk "0". Not checked for length.
 */
export function nationalDigits(typed: string): string {
  const d = typed.replace(/\D/g, '');
  if (d.length > 10 && d.startsWith('90')) return d.slice(2);
  return d.startsWith('0') ? d.slice(1) : d;
}

/**
 * A typed number in the form the API takes. With "+" it must already be E.164; otherwise a
 * Turkish number written with or without its "90" or "0" prefix. Null when it is neither.
 */
export function toE164(typed: string): string | null {
  const t = typed.replace(/[\s().-]/g, '');
  if (t.startsWith('+')) return E164_PATTERN.test(t) ? t : null;
  if (!/^\d+$/.test(t)) return null;
  const digits = nationalDigits(t);
  return /^[1-9]\d{9}$/.test(digits) ? `+90${digits}` : null;
}

export function isE164(text: string): boolean {
  return E164_PATTERN.test(text);
}

/** The sign-in number: a Turkish mobile, "0532 000 11 01" — the form the session commands take. */
export function signInPhone(typed: string): string | null {
  const d = nationalDigits(typed);
  if (!/^5\d{9}$/.test(d)) return null;
  return `0${groupNational(d)}`;
}

/** What a national phone field keeps while typing: at most ten national digits. */
export function phoneFieldDigits(typed: string): string {
  return nationalDigits(typed).slice(0, 10);
}

/** "+905320001101" → "+90 532 000 11 01"; other numbers are shown as they are. */
export function formatPhone(stored: string | null | undefined): string {
  if (!stored) return '—';
  const m = TR_STORED.exec(stored);
  return m ? `+90 ${m[1]} ${m[2]} ${m[3]} ${m[4]}` : stored;
}

/** "+905320001101" → "0532 000 11 01", as it is dialled at home; other numbers as they are. */
export function nationalPhone(stored: string | null | undefined): string {
  if (!stored) return '—';
  const m = TR_STORED.exec(stored);
  return m ? `0${m[1]} ${m[2]} ${m[3]} ${m[4]}` : stored;
}

/** Ten national digits grouped 3-3-2-2 as the user types them. */
export function groupNational(digits: string): string {
  const parts = [digits.slice(0, 3), digits.slice(3, 6), digits.slice(6, 8), digits.slice(8, 10)];
  return parts.filter(Boolean).join(' ');
}
