import { MONEY_CEILING, parseMoneyInput } from '../../foundation/format/money';

export type LineUnit = 'PIECE' | 'SET' | 'LITER' | 'KILOGRAM';
export const LINE_UNITS: readonly LineUnit[] = ['PIECE', 'SET', 'LITER', 'KILOGRAM'];
export const UNIT_LABEL: Record<LineUnit, string> = { PIECE: 'Adet', SET: 'Takım', LITER: 'Litre', KILOGRAM: 'Kg' };

export function isLineUnit(v: unknown): v is LineUnit {
  return typeof v === 'string' && (LINE_UNITS as readonly string[]).includes(v);
}

/** Litres and kilograms are weighed or poured, so their amount carries decimals. */
export function isMeasured(unit: LineUnit): boolean {
  return unit === 'LITER' || unit === 'KILOGRAM';
}

export const UNIT_PRICE_CEILING = MONEY_CEILING;
export const COST_CEILING = 1_000_000_000;
export const MAX_MEASURED_THOUSANDTHS = 100_000_000;

/** A count typed as one to three digits, 1 to 100; null when it does not read. */
export function parseCount(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,3}$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 100 ? n : null;
}

/** A measured amount ("1,5" or "1.5") in thousandths; above 0 and at most 100.000,000. */
export function parseMeasured(text: string): number | null {
  const m = /^(\d{1,6})(?:[.,](\d{1,3}))?$/.exec(text.trim());
  if (!m) return null;
  const th = Number(m[1]) * 1000 + Number((m[2] ?? '').padEnd(3, '0'));
  return th > 0 && th <= MAX_MEASURED_THOUSANDTHS ? th : null;
}

/**
 * A stored stock quantity (text or number) in thousandths. Trailing zeros beyond the third
 * decimal are tolerated because the service may write six decimals.
 */
export function storedThousandths(v: unknown): number | null {
  const text = typeof v === 'number' && Number.isFinite(v) ? String(v) : typeof v === 'string' ? v.trim() : null;
  if (text === null) return null;
  const m = /^(\d+)(?:\.(\d+))?$/.exec(text);
  if (!m) return null;
  const frac = (m[2] ?? '').replace(/0+$/, '');
  if (frac.length > 3 || m[1]!.length > 9) return null;
  const th = Number(m[1]) * 1000 + Number(frac.padEnd(3, '0'));
  return th > 0 && th <= MAX_MEASURED_THOUSANDTHS ? th : null;
}

function fractionText(th: number, sep: string): string {
  const whole = Math.floor(th / 1000);
  const frac = String(th % 1000).padStart(3, '0').replace(/0+$/, '');
  return frac === '' ? String(whole) : `${whole}${sep}${frac}`;
}

/** 1500 → "1,5": how a stored amount goes back into the quantity field. */
export function thousandthsInputText(th: number): string {
  return fractionText(th, ',');
}

/** 1500 → "1.5": how the service expects a stock quantity. */
export function thousandthsWireText(th: number): string {
  return fractionText(th, '.');
}

/** Kuruş as a lira decimal without trailing zeros: 1200 → "12", 1250 → "12.5", 1205 → "12.05". */
export function liraDecimal(kurus: number): string {
  const whole = Math.floor(kurus / 100);
  const cents = kurus % 100;
  if (cents === 0) return String(whole);
  return cents % 10 === 0 ? `${whole}.${cents / 10}` : `${whole}.${String(cents).padStart(2, '0')}`;
}

/**
 * One line's amount in kuruş. A measured line rounds half up to the kuruş in exact integer
 * arithmetic: thousandths × price overflows a double's exact range near the ceilings.
 */
export function lineAmount(measured: boolean, quantity: number, unitPriceKurus: number): number {
  if (!measured) return quantity * unitPriceKurus;
  return Number((BigInt(quantity) * BigInt(unitPriceKurus) + 500n) / 1000n);
}

export type MoneyRead = { ok: true; value: number | null } | { ok: false };

/** A typed amount with its own ceiling; anything above reads as unreadable. */
export function readMoney(text: string, ceiling = MONEY_CEILING): MoneyRead {
  const r = parseMoneyInput(text);
  if (!r.ok) return r;
  if (r.value !== null && r.value > ceiling) return { ok: false };
  return { ok: true, value: r.value };
}

/** The largest subtotal that, with VAT at `rateBps` added, still fits under the ceiling. */
export function subtotalCeiling(vatOn: boolean, rateBps: number): number {
  if (!vatOn) return MONEY_CEILING;
  return Number((BigInt(MONEY_CEILING) * 10000n) / BigInt(10000 + rateBps));
}

/** "%20", "%18,5" — how the switch names a rate. */
export function rateText(rateBps: number): string {
  const whole = Math.floor(rateBps / 100);
  const frac = String(rateBps % 100).padStart(2, '0').replace(/0+$/, '');
  return frac === '' ? `%${whole}` : `%${whole},${frac}`;
}
