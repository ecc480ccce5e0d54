import { asKurus, moneyInputText } from '../../foundation/format/money';
import { shortTitle } from '../service-amounts/blockers';
import { amountOf, costApplies, fromStored, isBlank, newLine, sameLine, type EditableLine } from '../service-amounts/editableLine';
import { lineErrors, type LineErrors } from '../service-amounts/formValues';
import { readMoney, subtotalCeiling } from '../service-amounts/lineMath';
import { itemOf } from '../service-amounts/saveBody';
import type { ActiveService } from '../services/api';
import type { CreateQuoteBody, PricingBody, Quote, QuoteItemBody } from './api';
import { asStoredLine, sortedLines } from './quoteRules';

export interface QuoteValues {
  lines: EditableLine[];
  labor: string;
  discount: string;
  vatEnabled: boolean;
  note: string;
}

export const NOTE_MAX = 500;

export function newQuoteValues(): QuoteValues {
  return { lines: [newLine('OPERATION')], labor: '', discount: '', vatEnabled: false, note: '' };
}

function moneyField(cents: number | null | undefined): string {
  if (cents === null || cents === undefined || cents === 0) return '';
  const k = asKurus(cents);
  return k === null ? '' : moneyInputText(k);
}

/** The quote's amounts as the form edits them, lines in their stored order. */
export function valuesFromQuote(q: Quote): QuoteValues {
  return {
    lines: sortedLines(q).map((l) => fromStored(asStoredLine(l))),
    labor: moneyField(q.laborFeeCents),
    discount: moneyField(q.laborDiscountCents),
    vatEnabled: q.vatEnabled === true,
    note: q.note ?? '',
  };
}

/** A copy is a new quote: its lines are new lines, nothing ties it to the original. */
export function duplicateValues(q: Quote): QuoteValues {
  const v = valuesFromQuote(q);
  return { ...v, lines: v.lines.map((l) => ({ ...l, stored: null, kindLocked: false })) };
}

export function samePricing(a: QuoteValues, b: QuoteValues): boolean {
  return (
    a.labor === b.labor &&
    a.discount === b.discount &&
    a.vatEnabled === b.vatEnabled &&
    a.lines.length === b.lines.length &&
    a.lines.every((l, i) => sameLine(l, b.lines[i]!))
  );
}

export interface QuoteErrors {
  lines: Record<string, LineErrors>;
  labor?: string;
  discount?: string;
  note?: string;
  form?: string;
}

function moneyOrZero(text: string): number | null {
  const r = readMoney(text);
  return r.ok ? (r.value ?? 0) : null;
}

export interface QuoteTotals {
  operations: number;
  parts: number;
  labor: number;
  discount: number;
  total: number;
}

/** What the form shows under the lines: what was typed, VAT left to the service. */
export function totalsOf(v: QuoteValues): QuoteTotals {
  let operations = 0;
  let parts = 0;
  for (const l of v.lines) {
    if (isBlank(l)) continue;
    const a = amountOf(l) ?? 0;
    if (l.kind === 'PART') parts += a;
    else operations += a;
  }
  const labor = moneyOrZero(v.labor) ?? 0;
  const discount = moneyOrZero(v.discount) ?? 0;
  return { operations, parts, labor, discount, total: Math.max(0, operations + parts + labor - discount) };
}

export function validateQuote(v: QuoteValues, editing: boolean): QuoteErrors {
  const errors: QuoteErrors = { lines: {} };
  const labor = moneyOrZero(v.labor);
  const discount = moneyOrZero(v.discount);
  if (labor === null) errors.labor = 'İşçilik ücreti geçerli bir tutar olmalıdır.';
  if (discount === null) errors.discount = 'İskonto tutarı geçersiz.';
  else if (labor !== null && discount > labor) errors.discount = 'İskonto işçilik ücretinden büyük olamaz.';
  if (Array.from(v.note).length > NOTE_MAX) errors.note = 'Not en fazla 500 karakter olabilir.';
  const filled = v.lines.filter((l) => !isBlank(l));
  let linesValid = true;
  let sum = 0;
  for (const l of filled) {
    const e = lineErrors(l);
    if (Object.keys(e).length > 0) {
      errors.lines[l.key] = e;
      linesValid = false;
    } else {
      sum += amountOf(l)!;
    }
  }
  if (filled.length === 0 && !editing) errors.form = 'En az bir işlem veya parça ekleyin.';
  else if (filled.length === 0 && (labor ?? 0) <= 0) errors.form = 'İşlem/parça veya işçilik ücreti zorunludur.';
  else if (linesValid && labor !== null && discount !== null && sum + labor - discount > subtotalCeiling(v.vatEnabled, 2000)) {
    errors.form = 'Teklif toplamı çok büyük.';
  }
  return errors;
}

export function hasQuoteErrors(e: QuoteErrors): boolean {
  return e.labor !== undefined || e.discount !== undefined || e.note !== undefined || e.form !== undefined || Object.keys(e.lines).length > 0;
}

/** Part lines whose purchase price would count but was left empty: the form asks before saving. */
export function missingCostTitles(v: QuoteValues): string[] {
  return v.lines.filter((l) => !isBlank(l) && l.kind === 'PART' && costApplies(l) && l.unitCost.trim() === '').map((l) => `“${shortTitle(l.title)}”`);
}

export function missingCostText(titles: string[], percent: number | null): string {
  const which = titles.length > 1 ? 'bu kalemlerin' : 'bu kalemin';
  const pct = percent === null ? '' : ` (%${percent})`;
  return `${titles.length} parçanın alış fiyatı girilmedi: ${titles.join(', ')}. Alış girilmezse ${which} kârı işletmenin varsayılan yüzdesiyle${pct} hesaplanır.`;
}

/** The vehicle's open service a new quote is attached to when saved: the first without a quote. */
export const eligibleService = (list: readonly ActiveService[]): ActiveService | null => list.find((s) => !s.alreadyHasQuote) ?? null;

/** "12.05" → 1205: the line rules write lira decimals; quotes carry kuruş. */
function kurusOfDecimal(text: string): number {
  const [whole, frac = ''] = text.split('.');
  return Number(whole) * 100 + Number(frac.padEnd(2, '0'));
}

/**
 * One row as a quote body carries it. The cost encoding, bindings and units are the line
 * rules the service amounts use; only the money travels as kuruş and the count as a number.
 */
export function quoteItemOf(l: EditableLine, pricing: boolean): QuoteItemBody {
  const s = itemOf(l);
  const item: QuoteItemBody = {
    title: s.title,
    quantity: Number(s.quantity),
    unitAmountCents: kurusOfDecimal(s.unitAmount),
    lineKind: s.lineKind,
  };
  if (pricing) item.publicId = s.publicId;
  if (s.operationCost !== undefined) item.operationCost = s.operationCost;
  if (s.operationUnitCost !== undefined && s.operationUnitCost !== '') item.operationUnitCostCents = kurusOfDecimal(s.operationUnitCost);
  if (s.partSource !== undefined) item.partSource = s.partSource;
  if (s.stockCardPublicId !== undefined) item.stockCardPublicId = s.stockCardPublicId;
  if (s.catalogProductPublicId !== undefined) item.catalogProductPublicId = s.catalogProductPublicId;
  if (s.unit !== undefined) item.unit = s.unit;
  if (s.stockQuantity !== undefined) item.stockQuantity = s.stockQuantity;
  if (s.offStock !== undefined) item.offStock = s.offStock;
  if (s.priceIncludesVat !== undefined) {
    item.priceIncludesVat = s.priceIncludesVat;
    item.vatRateBps = s.vatRateBps;
  }
  if (s.offStockUnitCost !== undefined && s.offStockUnitCost !== '') item.offStockUnitCostCents = kurusOfDecimal(s.offStockUnitCost);
  if (s.offStockCostCleared) item.offStockCostCleared = true;
  return item;
}

const kurus = (text: string) => moneyOrZero(text) ?? 0;

export function buildCreateBody(v: QuoteValues, key: string, customerPublicId: string | null, vehiclePublicId: string | null): CreateQuoteBody {
  const body: CreateQuoteBody = {
    idempotencyKey: key,
    items: v.lines.filter((l) => !isBlank(l)).map((l) => quoteItemOf(l, false)),
    laborFeeCents: kurus(v.labor),
    laborDiscountCents: kurus(v.discount),
    vatEnabled: v.vatEnabled,
  };
  if (customerPublicId) body.customerPublicId = customerPublicId;
  if (vehiclePublicId) body.vehiclePublicId = vehiclePublicId;
  const note = v.note.trim();
  if (note !== '') body.note = note;
  return body;
}

export function buildPricingBody(v: QuoteValues, expectedUpdatedAt: string): PricingBody {
  return {
    items: v.lines.filter((l) => !isBlank(l)).map((l) => quoteItemOf(l, true)),
    laborFeeCents: kurus(v.labor),
    laborDiscountCents: kurus(v.discount),
    vatEnabled: v.vatEnabled,
    expectedUpdatedAt,
  };
}

/** Two create bodies ask for the same quote when they differ at most in nothing. */
export function sameCreate(a: CreateQuoteBody, b: CreateQuoteBody): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
