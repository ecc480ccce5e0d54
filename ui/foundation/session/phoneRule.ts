/**
 * The sign-in number: a Turkish mobile, written "0532 000 11 01" — the form the session
 * commands receive. Null when the digits are not a mobile number.
 */
export function signInPhone(typed: string): string | null {
  let d = typed.replace(/\D/g, '');
  if (d.length === 12 && d.startsWith('90')) d = d.slice(2);
  if (d.length === 11 && d.startsWith('0')) d = d.slice(1);
  if (!/^5\d{9}$/.test(d)) return null;
  return `0${d.slice(0, 3)} ${d.slice(3, 6)} ${d.slice(6, 8)} ${d.slice(8, 10)}`;
}

/** What the phone field keeps while typing: at most ten national digits. */
export function phoneFieldDigits(typed: string): string {
  let d = typed.replace(/\D/g, '');
  if (d.length > 10 && d.startsWith('90')) d = d.slice(2);
  if (d.startsWith('0')) d = d.slice(1);
  return d.slice(0, 10);
}
