// The checks of the three stock documents, each answering the sentence to show or null.
import { parseMoneyInput } from '../../foundation/format/money';
import { AMOUNT_CEILING } from './documentMoney';
import { formatMilli, isCountedUnit, readTypedQuantity, type StockUnit } from './quantity';

const TODAY_ERROR = 'bugünden sonra olamaz.';

export function dayCheck(day: string, today: string, label: string): string | null {
  if (!day) return `${label} girin.`;
  if (day > today) return `${label} ${TODAY_ERROR}`;
  return null;
}

/** A receipt line's package count: above zero, up to 7 digits and 3 decimals. */
export function receiptQuantityCheck(text: string): string | null {
  const q = readTypedQuantity(text);
  if (q.kind === 'empty') return 'Miktar girin.';
  if (q.kind === 'bad' || q.milli === 0) return 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.';
  return null;
}

export function receiptPriceCheck(text: string): string | null {
  const p = parseMoneyInput(text);
  if (!p.ok) return 'Tutarı 40,00 gibi yazın.';
  if (p.value === null) return 'Birim alış girin.';
  if (p.value > AMOUNT_CEILING) return 'Tutarı 40,00 gibi yazın.';
  return null;
}

export type IssueReason = 'SALE' | 'SERVICE' | 'WASTAGE';

/** An issue line's quantity against its card: whole for counted units, within what is available. */
export function issueQuantityCheck(text: string, unit: StockUnit, reason: IssueReason, availableMilli: number | null): string | null {
  const q = readTypedQuantity(text);
  if (q.kind === 'empty') return 'Miktar girin.';
  if (reason === 'SERVICE') {
    if (isCountedUnit(unit)) {
      if (q.kind === 'bad' || q.decimals > 0 || q.milli < 1000 || q.milli > 100_000) return 'Miktar 1 ile 100 arasında tam sayı olmalı.';
      return null;
    }
    if (q.kind === 'bad' || q.milli === 0 || q.milli > 100_000_000) return 'Miktar sıfırdan büyük, en fazla 100.000 ve 3 ondalıklı olmalı.';
    return null;
  }
  if (isCountedUnit(unit) && /[.,]/.test(text.trim())) return 'Miktar tam sayı olmalı.';
  if (q.kind === 'bad' || q.milli === 0) return 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.';
  if (availableMilli !== null && q.milli > availableMilli) return `En fazla ${formatMilli(Math.max(0, availableMilli))} çıkılabilir.`;
  return null;
}

export function salePriceCheck(text: string): string | null {
  const p = parseMoneyInput(text);
  if (!p.ok) return 'Tutarı 2.600,00 gibi yazın.';
  if (p.value === null) return 'Birim satış girin.';
  if (p.value > AMOUNT_CEILING) return 'Fiyat çok yüksek.';
  return null;
}

export type CorrectionKind = 'IN' | 'OUT' | 'COUNT';

export function correctionQuantityCheck(text: string, unit: StockUnit, kind: CorrectionKind, onHandMilli: number): string | null {
  const q = readTypedQuantity(text);
  if (q.kind === 'empty') return 'Miktar girin.';
  if (isCountedUnit(unit) && /[.,]/.test(text.trim())) return 'Miktar tam sayı olmalı.';
  if (kind === 'COUNT') {
    if (q.kind === 'bad') return 'Miktar sıfır veya daha büyük, en fazla 3 ondalıklı olmalı.';
    return null;
  }
  if (q.kind === 'bad' || q.milli === 0) return 'Miktar sıfırdan büyük, en fazla 3 ondalıklı olmalı.';
  if (kind === 'OUT' && q.milli > onHandMilli) return `Rafta yalnız ${formatMilli(onHandMilli)} var.`;
  return null;
}

export function noteCheck(note: string, required: boolean): string | null {
  const t = note.trim();
  if (required && t === '') return 'Açıklama girin.';
  if ([...t].length > 500) return 'Açıklama en fazla 500 karakter olmalı.';
  return null;
}

/** The shelf after a correction; a count replaces it. */
export function correctionAfter(kind: CorrectionKind, onHandMilli: number, quantityMilli: number): number {
  if (kind === 'IN') return onHandMilli + quantityMilli;
  if (kind === 'OUT') return onHandMilli - quantityMilli;
  return quantityMilli;
}

/** How much of a correction eats into stock reserved for open services; above zero asks first. */
export function reservedImpact(kind: CorrectionKind, onHandMilli: number, availableMilli: number, quantityMilli: number): number {
  const taken = kind === 'OUT' ? quantityMilli : kind === 'COUNT' ? Math.max(0, onHandMilli - quantityMilli) : 0;
  return taken - Math.max(0, availableMilli);
}
