const E164 = /^\+[1-9]\d{7,14}$/;

/**
 * A typed number in the form the API takes. With "+" it must already be E.164; otherwise a
 * Turkish number written with or without its "90" or "0" prefix. Null when it is neither.
 */
export function toE164(typed: string): string | null {
  const t = typed.replace(/[\s().-]/g, '');
  if (t.startsWith('+')) return E164.test(t) ? t : null;
  if (!/^\d+$/.test(t)) return null;
  let digits = t;
  if (digits.length === 12 && digits.startsWith('90')) digits = digits.slice(2);
  else if (digits.length === 11 && digits.startsWith('0')) digits = digits.slice(1);
  return /^[1-9]\d{9}$/.test(digits) ? `+90${digits}` : null;
}

export function isE164(text: string): boolean {
  return E164.test(text);
}

/** "+905320001101" → "+90 532 000 11 01"; other numbers are shown as they are. */
export function formatPhone(stored: string | null | undefined): string {
  if (!stored) return '—';
  const m = /^\+90(\d{3})(\d{3})(\d{2})(\d{2})$/.exec(stored);
  return m ? `+90 ${m[1]} ${m[2]} ${m[3]} ${m[4]}` : stored;
}

/** Ten national digits grouped 3-3-2-2 as the user types them. */
export function groupNational(digits: string): string {
  const parts = [digits.slice(0, 3), digits.slice(3, 6), digits.slice(6, 8), digits.slice(8, 10)];
  return parts.filter(Boolean).join(' ');
}
