// Exchange rates are exact texts with four decimals ("42.5000"), carried here as integers of
// ten-thousandths so a rate is compared and multiplied without floating point.
import type { Currency } from './documentMoney';

export type RateInput = { kind: 'empty' } | { kind: 'bad' } | { kind: 'ok'; rate4: number };

const TYPED_RATE = /^(\d{1,8})(?:,(\d{1,4}))?$/;

/** A typed rate: 1 to 8 digits, an optional comma and 1 to 4 decimals, not zero. */
export function readTypedRate(text: string): RateInput {
  const t = text.trim();
  if (t === '') return { kind: 'empty' };
  const m = TYPED_RATE.exec(t);
  if (!m) return { kind: 'bad' };
  const rate4 = Number(m[1]) * 10_000 + Number((m[2] ?? '').padEnd(4, '0'));
  return rate4 === 0 ? { kind: 'bad' } : { kind: 'ok', rate4 };
}

export function rateCheck(text: string): string | null {
  const r = readTypedRate(text);
  if (r.kind === 'empty') return 'Kur girin.';
  if (r.kind === 'bad') return 'Kuru 42,5000 gibi, en fazla 4 ondalıkla yazın.';
  return null;
}

/** The service's form: "42.5000". */
export function rateWireText(rate4: number): string {
  return `${Math.floor(rate4 / 10_000)}.${String(rate4 % 10_000).padStart(4, '0')}`;
}

/** The form's form: "42,5000". */
export function rateInputText(rate4: number): string {
  return rateWireText(rate4).replace('.', ',');
}

export function rate4Of(wire: string | null | undefined): number | null {
  if (typeof wire !== 'string') return null;
  const m = /^(\d{1,8})\.(\d{4})$/.exec(wire);
  return m ? Number(m[1]) * 10_000 + Number(m[2]) : null;
}

/** |typed − bulletin| ÷ bulletin in basis points, rounded; above 1000 the user is asked. */
export function rateDifferenceBps(typed4: number, bulletin4: number): number {
  return Math.round((Math.abs(typed4 - bulletin4) * 10_000) / bulletin4);
}

export function needsRateQuestion(typed4: number, bulletin4: number | null): boolean {
  if (bulletin4 === null || bulletin4 <= 0) return false;
  return Math.abs(typed4 - bulletin4) * 10 > bulletin4;
}

/** "%11" or "%10,5", as the question shows it. */
export function formatDifference(bps: number): string {
  return `%${(bps / 100).toFixed(1).replace(/\.0$/, '').replace('.', ',')}`;
}

/** The rate day follows the purchase day until the user set it; these are the currency switches. */
export function rateDayAfterCurrencyChange(from: Currency, to: Currency, rateDay: string, purchaseDay: string): string {
  if (to === 'TRY') return '';
  if (from === 'TRY') return purchaseDay;
  return rateDay;
}

export const CURRENCY_SIGN: Record<Currency, string> = { TRY: '₺', USD: '$', EUR: '€' };
export const CURRENCY_LABEL: Record<Currency, string> = { TRY: 'TL', USD: 'USD', EUR: 'EUR' };

/** The key under which a confirmed rate difference is remembered. */
export function rateConfirmKey(currency: Currency, rate4: number, rateDay: string): string {
  return `${currency}|${rate4}|${rateDay}`;
}
