// The receipt form's values turned into its body and figures; pure so the tables can hold it.
import { parseMoneyInput } from '../../foundation/format/money';
import type { CardRow, ReceiptBody } from './api';
import { AMOUNT_CEILING, receiptLineMoney, sumLines, type Currency, type DocumentTotals, type LineMoney, type VatMode } from './documentMoney';
import { dayCheck, receiptPriceCheck, receiptQuantityCheck } from './lineChecks';
import { isCountedUnit, milliText, readTypedQuantity } from './quantity';
import { rateCheck, rateWireText, readTypedRate } from './rates';

export const VAT_RATES = [0, 100, 1000, 2000] as const;

export interface ReceiptLine {
  card: CardRow;
  quantity: string;
  price: string;
  vatBps: number;
}

export interface ReceiptValues {
  day: string;
  supplier: string;
  documentNo: string;
  note: string;
  currency: Currency;
  rate: string;
  rateDay: string;
  vatMode: VatMode;
  lines: ReceiptLine[];
}

export function newLine(card: CardRow): ReceiptLine {
  const vat = card.defaultVatRateBps ?? 2000;
  return { card, quantity: '1', price: '', vatBps: (VAT_RATES as readonly number[]).includes(vat) ? vat : 2000 };
}

export function lineErrors(l: ReceiptLine): { quantity: string | null; price: string | null } {
  let quantity = receiptQuantityCheck(l.quantity);
  if (!quantity && isCountedUnit(l.card.unit) && /[.,]/.test(l.quantity.trim())) quantity = 'Miktar tam sayı olmalı.';
  return { quantity, price: receiptPriceCheck(l.price) };
}

export function lineMoney(l: ReceiptLine, v: Pick<ReceiptValues, 'vatMode' | 'currency' | 'rate'>): LineMoney | null {
  const q = readTypedQuantity(l.quantity);
  const p = parseMoneyInput(l.price);
  if (q.kind !== 'ok' || !p.ok || p.value === null) return null;
  const r = readTypedRate(v.rate);
  return receiptLineMoney(q.milli, p.value, v.vatMode, l.vatBps, v.currency, v.currency === 'TRY' ? null : r.kind === 'ok' ? r.rate4 : null);
}

export function receiptTotals(v: ReceiptValues): DocumentTotals | null {
  const all = v.lines.map((l) => lineMoney(l, v));
  if (all.some((m) => m === null)) return null;
  return sumLines(all as LineMoney[]);
}

export interface ReceiptErrors {
  day: string | null;
  rate: string | null;
  rateDay: string | null;
  total: string | null;
  lines: { quantity: string | null; price: string | null }[];
  any: boolean;
}

export function receiptErrors(v: ReceiptValues, today: string): ReceiptErrors {
  const fx = v.currency !== 'TRY';
  const lines = v.lines.map(lineErrors);
  const totals = receiptTotals(v);
  const total = totals && (totals.total > AMOUNT_CEILING || (totals.tlTotal ?? 0) > AMOUNT_CEILING) ? 'Toplam tutar çok büyük.' : null;
  const e = {
    day: dayCheck(v.day, today, 'Alış tarihi'),
    rate: fx ? rateCheck(v.rate) : null,
    rateDay: fx ? (v.rateDay ? (v.rateDay > today ? 'Kur tarihi bugünden sonra olamaz.' : null) : 'Kur tarihi girin.') : null,
    total,
    lines,
  };
  const any = Boolean(e.day || e.rate || e.rateDay || e.total || lines.some((l) => l.quantity || l.price) || v.lines.length === 0);
  return { ...e, any };
}

/** The body without its client request id: the content a resend must repeat exactly. */
export function receiptContent(v: ReceiptValues): Omit<ReceiptBody, 'clientRequestId'> {
  const fx = v.currency !== 'TRY';
  const rate = readTypedRate(v.rate);
  const supplier = v.supplier.trim();
  return {
    occurredOn: v.day,
    currency: v.currency,
    vatMode: v.vatMode,
    ...(v.documentNo.trim() ? { documentNo: v.documentNo.trim() } : {}),
    ...(v.note.trim() ? { note: v.note.trim() } : {}),
    ...(supplier ? { supplier: { name: supplier } } : {}),
    ...(fx && rate.kind === 'ok' ? { rate: rateWireText(rate.rate4), rateDate: v.rateDay } : {}),
    lines: v.lines.map((l) => {
      const q = readTypedQuantity(l.quantity);
      const p = parseMoneyInput(l.price);
      return {
        stockCardPublicId: l.card.publicId,
        boxCount: q.kind === 'ok' ? milliText(q.milli) : '',
        boxPriceCents: p.ok && p.value !== null ? p.value : -1,
        vatRateBps: l.vatBps,
      };
    }),
  };
}
