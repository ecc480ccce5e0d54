// Stock quantities are exact decimals with three places. They are carried as integers of
// thousandths so 0.1 + 0.2 litres is 0.3 and never 0.30000000000000004.

export type StockUnit = 'PIECE' | 'SET' | 'LITER' | 'KILOGRAM';
export const STOCK_UNITS: readonly StockUnit[] = ['PIECE', 'SET', 'LITER', 'KILOGRAM'];

export const UNIT_LABEL: Record<StockUnit, string> = { PIECE: 'Adet', SET: 'Takım', LITER: 'Litre', KILOGRAM: 'Kg' };
export const UNIT_SHORT: Record<StockUnit, string> = { PIECE: 'adet', SET: 'takım', LITER: 'L', KILOGRAM: 'kg' };

export function isStockUnit(v: unknown): v is StockUnit {
  return typeof v === 'string' && (STOCK_UNITS as readonly string[]).includes(v);
}

/** Pieces and sets are counted whole; litres and kilograms take three decimals. */
export function isCountedUnit(unit: StockUnit): boolean {
  return unit === 'PIECE' || unit === 'SET';
}

const API_QTY = /^(-?)(\d{1,12})(?:\.(\d{1,3}))?$/;

/** A quantity as the service writes it ("22.5", "-1") in thousandths; null when it does not read. */
export function milliOf(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const m = API_QTY.exec(text);
  if (!m) return null;
  const v = Number(m[2]) * 1000 + Number((m[3] ?? '').padEnd(3, '0'));
  return m[1] === '-' && v !== 0 ? -v : v;
}

/** Thousandths as the service reads them: "." decimals, no trailing zeros. */
export function milliText(milli: number): string {
  const neg = milli < 0;
  const abs = Math.abs(milli);
  const whole = Math.floor(abs / 1000);
  const frac = String(abs % 1000).padStart(3, '0').replace(/0+$/, '');
  return `${neg ? '-' : ''}${whole}${frac ? `.${frac}` : ''}`;
}

export type QuantityInput = { kind: 'empty' } | { kind: 'bad' } | { kind: 'ok'; milli: number; decimals: number };

const TYPED_QTY = /^(\d{1,7})(?:[.,](\d{1,3}))?$/;

/** What a user typed: 1 to 7 digits, an optional comma (or dot) and up to three decimals. */
export function readTypedQuantity(text: string): QuantityInput {
  const t = text.trim();
  if (t === '') return { kind: 'empty' };
  const m = TYPED_QTY.exec(t);
  if (!m) return { kind: 'bad' };
  const frac = m[2] ?? '';
  return { kind: 'ok', milli: Number(m[1]) * 1000 + Number(frac.padEnd(3, '0')), decimals: frac.replace(/0+$/, '').length };
}

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

/** 22500 → "22,5"; -1000 → "−1"; 1234500 → "1.234,5". */
export function formatMilli(milli: number): string {
  const abs = Math.abs(milli);
  const whole = groupThousands(String(Math.floor(abs / 1000)));
  const frac = String(abs % 1000).padStart(3, '0').replace(/0+$/, '');
  return `${milli < 0 ? '−' : ''}${whole}${frac ? `,${frac}` : ''}`;
}

/** A quantity text with its unit's short word; "—" when it does not read. */
export function formatQuantity(text: string | null | undefined, unit: string | null | undefined, signed = false): string {
  const milli = milliOf(text);
  if (milli === null) return '—';
  const word = isStockUnit(unit) ? ` ${UNIT_SHORT[unit]}` : '';
  return `${signed && milli > 0 ? '+' : ''}${formatMilli(milli)}${word}`;
}

/** A quantity put back into an input: "." becomes ",". */
export function quantityInputText(text: string | null | undefined): string {
  const milli = milliOf(text);
  return milli === null ? '' : milliText(milli).replace('.', ',');
}

export type StockStatus = 'OUT_OF_STOCK' | 'CRITICAL' | 'LOW' | 'SUFFICIENT';

export const STATUS_LABEL: Record<StockStatus, string> = {
  OUT_OF_STOCK: 'Tükendi',
  CRITICAL: 'Kritik',
  LOW: 'Düşük',
  SUFFICIENT: 'Yeterli',
};

/** The status a shelf quantity would have; the desk shows the service's, forms preview with this. */
export function statusOf(onHandMilli: number, minMilli: number | null, criticalMilli: number | null): StockStatus {
  if (onHandMilli <= 0) return 'OUT_OF_STOCK';
  if (criticalMilli !== null && onHandMilli <= criticalMilli) return 'CRITICAL';
  if (minMilli !== null && onHandMilli <= minMilli) return 'LOW';
  return 'SUFFICIENT';
}

const MICRO = /^(-?)(\d{1,15})\.(\d{6})$/;

/** A per-unit cost in kuruş with six decimals, rounded half up (away from zero) to whole kuruş. */
export function roundMicroCents(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const m = MICRO.exec(text);
  if (!m) return null;
  const whole = Number(m[2]);
  const up = Number(m[3]) >= 500_000 ? 1 : 0;
  const v = whole + up;
  return m[1] === '-' ? -v : v;
}

/** Basis points as a whole percent ("%25"), "−" for a negative non-zero margin. */
export function formatMargin(bps: number | null | undefined): string {
  if (typeof bps !== 'number') return '—';
  const pct = Math.round(Math.abs(bps) / 100);
  return `${bps < 0 && pct !== 0 ? '−' : ''}%${pct}`;
}

/** A VAT rate with up to two decimals: 2000 → "%20", 100 → "%1", 1850 → "%18,5". */
export function formatVatRate(bps: number | null | undefined): string {
  if (typeof bps !== 'number') return '—';
  const text = (bps / 100).toFixed(2).replace(/\.?0+$/, '').replace('.', ',');
  return `%${text}`;
}
