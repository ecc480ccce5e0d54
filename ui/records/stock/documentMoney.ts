// Line money of receipts and sales. Every step is an integer step with halves rounded up, done
// in BigInt because quantity × price in thousandths of kuruş passes 2^53 long before the ceiling.

export type VatMode = 'EXCLUSIVE' | 'INCLUSIVE';
export type Currency = 'TRY' | 'USD' | 'EUR';

export const AMOUNT_CEILING = 2_147_483_647;

/** n ÷ d rounded half up, for n ≥ 0 and d > 0. */
function divRound(n: bigint, d: bigint): bigint {
  return (n * 2n + d) / (d * 2n);
}

export interface LineMoney {
  /** In the document's currency, kuruş (or cents). */
  net: number;
  total: number;
  /** In TL, unknown while a foreign currency has no valid rate. */
  tlNet: number | null;
  tlTotal: number | null;
}

/** quantity (thousandths) × unit price, rounded to whole minor units. */
export function grossOf(quantityMilli: number, unitCents: number): bigint {
  return divRound(BigInt(quantityMilli) * BigInt(unitCents), 1000n);
}

function netTotal(gross: bigint, vatMode: VatMode | null, rateBps: number): { net: bigint; total: bigint } {
  const rate = BigInt(rateBps);
  if (vatMode === 'EXCLUSIVE') return { net: gross, total: gross + divRound(gross * rate, 10_000n) };
  if (vatMode === 'INCLUSIVE') return { net: divRound(gross * 10_000n, 10_000n + rate), total: gross };
  return { net: gross, total: gross };
}

/**
 * One receipt line. `rate4` is the exchange rate in ten-thousandths (42.5 → 425000); null for TL
 * (where TL equals the currency) or for a foreign currency without a valid rate.
 */
export function receiptLineMoney(
  boxMilli: number,
  boxPriceCents: number,
  vatMode: VatMode | null,
  vatRateBps: number,
  currency: Currency,
  rate4: number | null,
): LineMoney {
  const { net, total } = netTotal(grossOf(boxMilli, boxPriceCents), vatMode, vatRateBps);
  if (currency === 'TRY') return { net: Number(net), total: Number(total), tlNet: Number(net), tlTotal: Number(total) };
  if (rate4 === null) return { net: Number(net), total: Number(total), tlNet: null, tlTotal: null };
  const r = BigInt(rate4);
  return {
    net: Number(net),
    total: Number(total),
    tlNet: Number(divRound(net * r, 10_000n)),
    tlTotal: Number(divRound(total * r, 10_000n)),
  };
}

export interface DocumentTotals {
  net: number;
  vat: number;
  total: number;
  tlNet: number | null;
  tlTotal: number | null;
}

export function sumLines(lines: readonly LineMoney[]): DocumentTotals {
  let net = 0;
  let total = 0;
  let tlNet: number | null = 0;
  let tlTotal: number | null = 0;
  for (const l of lines) {
    net += l.net;
    total += l.total;
    tlNet = tlNet === null || l.tlNet === null ? null : tlNet + l.tlNet;
    tlTotal = tlTotal === null || l.tlTotal === null ? null : tlTotal + l.tlTotal;
  }
  return { net, vat: total - net, total, tlNet, tlTotal };
}

/** A sale line: amount = quantity × price; the price either includes VAT or VAT comes on top. */
export function saleLineMoney(quantityMilli: number, unitPriceCents: number, includesVat: boolean, vatRateBps: number): LineMoney {
  const { net, total } = netTotal(grossOf(quantityMilli, unitPriceCents), includesVat ? 'INCLUSIVE' : 'EXCLUSIVE', vatRateBps);
  return { net: Number(net), total: Number(total), tlNet: Number(net), tlTotal: Number(total) };
}

/** Sale VAT per rate, lowest rate first. */
export function vatByRate(lines: readonly { rateBps: number; money: LineMoney }[]): { rateBps: number; vat: number }[] {
  const byRate = new Map<number, number>();
  for (const l of lines) byRate.set(l.rateBps, (byRate.get(l.rateBps) ?? 0) + l.money.total - l.money.net);
  return [...byRate.entries()].sort((a, b) => a[0] - b[0]).map(([rateBps, vat]) => ({ rateBps, vat }));
}

/** Quantity × a six-decimal average cost, rounded to whole kuruş; null when the cost is unknown. */
export function costOf(quantityMilli: number, averageMicroText: string | null | undefined): number | null {
  if (typeof averageMicroText !== 'string') return null;
  const m = /^(\d{1,15})\.(\d{6})$/.exec(averageMicroText);
  if (!m) return null;
  const micro = BigInt(m[1]!) * 1_000_000n + BigInt(m[2]!);
  return Number(divRound(BigInt(quantityMilli) * micro, 1_000_000_000n));
}
