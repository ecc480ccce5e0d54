declare const kurusBrand: unique symbol;
/** An amount in kuruş (1/100 lira); the brand keeps raw numbers from being shown as money. */
export type Kurus = number & { readonly [kurusBrand]: true };

export const MONEY_CEILING = 2_000_000_000;

export function asKurus(value: number): Kurus | null {
  return Number.isSafeInteger(value) ? (value as Kurus) : null;
}

/** For amounts known to be whole kuruş (constants, sums of described cents fields); anything else is a bug. */
export function kurus(value: number): Kurus {
  const k = asKurus(value);
  if (k === null) throw new RangeError(`not an amount in kuruş: ${value}`);
  return k;
}

/** A cents field of a record description shown as money; no value (or an impossible one) as a dash. */
export function formatCents(value: number | null | undefined, none = '—'): string {
  const k = typeof value === 'number' ? asKurus(value) : null;
  return k === null ? none : formatMoney(k);
}

export function withinCeiling(value: Kurus, min = 0): boolean {
  return value >= min && value <= MONEY_CEILING;
}

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

/** 123456 → "1.234,56₺"; -5 → "-0,05₺". */
export function formatMoney(value: Kurus): string {
  const negative = value < 0;
  const abs = Math.abs(value);
  const lira = Math.floor(abs / 100);
  const cents = String(abs % 100).padStart(2, '0');
  return `${negative ? '-' : ''}${groupThousands(String(lira))},${cents}₺`;
}

export type MoneyInput = { ok: true; value: Kurus | null } | { ok: false };

const MONEY_TEXT = /^(\d{1,3}(?:\.\d{3})+|\d*)(?:,(\d{0,2}))?$/;

/**
 * Reads what a user typed as an amount. Empty text and a lone comma are "no value"; anything
 * that is not digits with optional three-digit dot groups and up to two decimals is refused.
 */
export function parseMoneyInput(text: string): MoneyInput {
  let t = text.trim();
  if (t.startsWith('₺')) t = t.slice(1).trimStart();
  else if (t.endsWith('₺')) t = t.slice(0, -1).trimEnd();
  if (t === '' || t === ',') return { ok: true, value: null };
  const m = MONEY_TEXT.exec(t);
  if (!m) return { ok: false };
  const intDigits = (m[1] ?? '').replace(/\./g, '');
  const frac = m[2] ?? '';
  if (intDigits === '' && frac === '') return { ok: false };
  if (intDigits.length > 13) return { ok: false };
  const value = Number(intDigits || '0') * 100 + Number(frac.padEnd(2, '0'));
  const k = asKurus(value);
  return k === null ? { ok: false } : { ok: true, value: k };
}

/** How a stored amount is put back into an input: 150000 → "1500", 150050 → "1500,50". */
export function moneyInputText(value: Kurus): string {
  const negative = value < 0;
  const abs = Math.abs(value);
  const cents = abs % 100;
  const whole = String(Math.floor(abs / 100));
  return `${negative ? '-' : ''}${whole}${cents === 0 ? '' : `,${String(cents).padStart(2, '0')}`}`;
}
