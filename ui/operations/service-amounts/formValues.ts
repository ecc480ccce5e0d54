import { asKurus, moneyInputText } from '../../foundation/format/money';
import type { Service } from '../services/api';
import { amountOf, costApplies, fromStored, isBlank, isMeasuredLine, sameLine, type EditableLine } from './editableLine';
import { COST_CEILING, parseCount, parseMeasured, readMoney, subtotalCeiling } from './lineMath';
import type { EditMode } from './blockers';

export interface AmountsValues {
  lines: EditableLine[];
  labor: string;
  discount: string;
  vatEnabled: boolean;
}

function moneyField(cents: number | null): string {
  if (cents === null || cents === 0) return '';
  const k = asKurus(cents);
  return k === null ? '' : moneyInputText(k);
}

export function valuesFromRecord(r: Pick<Service, 'items' | 'laborChargeCents' | 'laborDiscountCents' | 'vatEnabled'>): AmountsValues {
  return {
    lines: r.items.map(fromStored),
    labor: moneyField(r.laborChargeCents),
    discount: moneyField(r.laborDiscountCents),
    vatEnabled: r.vatEnabled,
  };
}

export function sameValues(a: AmountsValues, b: AmountsValues): boolean {
  return (
    a.labor === b.labor &&
    a.discount === b.discount &&
    a.vatEnabled === b.vatEnabled &&
    a.lines.length === b.lines.length &&
    a.lines.every((l, i) => sameLine(l, b.lines[i]!))
  );
}

export type LineField = 'title' | 'quantity' | 'unitAmount' | 'unitCost';
export type LineErrors = Partial<Record<LineField, string>>;

export interface AmountsErrors {
  lines: Record<string, LineErrors>;
  labor?: string;
  discount?: string;
  form?: string;
}

export function lineErrors(l: EditableLine): LineErrors {
  const e: LineErrors = {};
  const title = l.title.trim();
  if (title === '') e.title = 'İşlem/parça adı zorunludur.';
  else if (title.length > 200) e.title = 'Ad en fazla 200 karakter olabilir.';
  if (isMeasuredLine(l)) {
    if (parseMeasured(l.quantity) === null) e.quantity = 'Geçerli bir miktar girin.';
  } else if (parseCount(l.quantity) === null) {
    e.quantity = 'Adet 1 ile 100 arasında bir tam sayı olmalıdır.';
  }
  const price = readMoney(l.unitAmount, Number.MAX_SAFE_INTEGER);
  if (!price.ok || price.value === null) e.unitAmount = 'Tutar geçersiz.';
  else if (price.value > 2_000_000_000 || (amountOf(l) ?? 0) > 2_000_000_000) e.unitAmount = 'Tutar çok büyük.';
  if (costApplies(l) && l.unitCost.trim() !== '' && !readMoney(l.unitCost, COST_CEILING).ok) {
    e.unitCost = l.kind === 'PART' ? 'Alış fiyatı geçersiz.' : 'İşlem maliyeti geçersiz.';
  }
  return e;
}

function moneyOrZero(text: string): number | null {
  const r = readMoney(text);
  return r.ok ? (r.value ?? 0) : null;
}

/** The lines, labour and discount as the "Ara toplam" shows them (never below 0). */
export function subtotalOf(v: AmountsValues): number {
  let sum = 0;
  for (const l of v.lines) if (!isBlank(l)) sum += amountOf(l) ?? 0;
  return Math.max(0, sum + (moneyOrZero(v.labor) ?? 0) - (moneyOrZero(v.discount) ?? 0));
}

export function validateAmounts(v: AmountsValues, mode: EditMode, vatRateBps: number | null): AmountsErrors {
  const errors: AmountsErrors = { lines: {} };
  const labor = moneyOrZero(v.labor);
  const discount = moneyOrZero(v.discount);
  if (discount === null) errors.discount = 'İskonto tutarı geçersiz.';
  else if (labor !== null && discount > labor) errors.discount = 'İskonto işçilik ücretinden büyük olamaz.';
  if (mode === 'discount') return errors;
  if (labor === null) errors.labor = 'İşçilik ücreti geçerli bir tutar olmalıdır.';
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
  if (filled.length === 0 && (labor === null || labor === 0)) {
    errors.form = 'İşlem/parça veya işçilik ücreti zorunludur.';
  } else if (linesValid && labor !== null && discount !== null) {
    if (sum + labor - discount > subtotalCeiling(v.vatEnabled, vatRateBps ?? 2000)) errors.form = 'Servis toplamı çok büyük.';
  }
  return errors;
}

export function hasErrors(e: AmountsErrors): boolean {
  return e.labor !== undefined || e.discount !== undefined || e.form !== undefined || Object.keys(e.lines).length > 0;
}
