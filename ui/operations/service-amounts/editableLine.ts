import { asKurus, moneyInputText } from '../../foundation/format/money';
import type { Service } from '../services/api';
import { isLineUnit, isMeasured, lineAmount, parseCount, parseMeasured, readMoney, storedThousandths, thousandthsInputText, type LineUnit } from './lineMath';

export type LineKind = 'OPERATION' | 'PART';
export type LineSource = 'MANUAL' | 'SHOP_CARD' | 'CATALOG';
export type StoredLine = Service['items'][number];

export interface BoundPart {
  id: string;
  name: string;
  brand: string | null;
  /** Stock code, else SKU. */
  code: string | null;
}

export interface LineVat {
  inclusive: boolean;
  rateBps: number;
}

export interface StoredRef {
  publicId: string;
  unit: LineUnit | null;
  hadCostMark: boolean;
  hadCostValue: boolean;
}

/** One row of an amounts form; every amount stays the text the user typed until saved. */
export interface EditableLine {
  key: string;
  kind: LineKind;
  source: LineSource;
  part: BoundPart | null;
  unit: LineUnit;
  title: string;
  quantity: string;
  unitAmount: string;
  unitCost: string;
  offStock: boolean;
  vat: LineVat | null;
  stored: StoredRef | null;
  kindLocked: boolean;
}

let keySeq = 0;
export function newLineKey(): string {
  keySeq += 1;
  return `l${keySeq}`;
}

export function newLine(kind: LineKind = 'OPERATION'): EditableLine {
  return {
    key: newLineKey(),
    kind,
    source: 'MANUAL',
    part: null,
    unit: 'PIECE',
    title: '',
    quantity: '1',
    unitAmount: '',
    unitCost: '',
    offStock: false,
    vat: null,
    stored: null,
    kindLocked: false,
  };
}

/** A fresh manual row nobody typed into: ignored by validation, totals and the save. */
export function isBlank(l: EditableLine): boolean {
  return l.stored === null && l.source === 'MANUAL' && l.title.trim() === '' && l.unitAmount.trim() === '' && l.unitCost.trim() === '';
}

export function isMeasuredLine(l: Pick<EditableLine, 'kind' | 'unit'>): boolean {
  return l.kind === 'PART' && isMeasured(l.unit);
}

/** An in-stock stock-card part is costed by the stock itself ("Stoktan"). */
export function costApplies(l: Pick<EditableLine, 'kind' | 'source' | 'offStock'>): boolean {
  return l.kind === 'OPERATION' || l.source !== 'SHOP_CARD' || l.offStock;
}

export function countsOffStock(l: EditableLine): boolean {
  if (l.kind !== 'PART') return false;
  if (l.source === 'SHOP_CARD') return l.offStock;
  return l.offStock || l.unitCost.trim() !== '';
}

/** The row's quantity as the arithmetic needs it: thousandths for measured parts, else a count. */
export function lineQuantity(l: EditableLine): number | null {
  return isMeasuredLine(l) ? parseMeasured(l.quantity) : parseCount(l.quantity);
}

/** The row's amount in kuruş, or null while its quantity or price does not read. */
export function amountOf(l: EditableLine): number | null {
  const q = lineQuantity(l);
  const price = readMoney(l.unitAmount);
  if (q === null || !price.ok || price.value === null) return null;
  return lineAmount(isMeasuredLine(l), q, price.value);
}

function moneyText(cents: number | null | undefined): string {
  if (cents === null || cents === undefined) return '';
  const k = asKurus(cents);
  return k === null ? '' : moneyInputText(k);
}

function storedPartSource(v: string | null): LineSource {
  return v === 'SHOP_CARD' || v === 'CATALOG' ? v : 'MANUAL';
}

/** How a line kept on the server comes into the form. */
export function fromStored(s: StoredLine): EditableLine {
  const kind: LineKind = s.lineKind === 'PART' ? 'PART' : 'OPERATION';
  const source: LineSource = kind === 'PART' ? storedPartSource(s.partSource) : 'MANUAL';
  const unit: LineUnit = isLineUnit(s.unit) ? s.unit : 'PIECE';
  const ref = source === 'SHOP_CARD' ? s.stockCard?.publicId : source === 'CATALOG' ? s.catalogProduct?.publicId : undefined;
  const measured = kind === 'PART' && isMeasured(unit);
  const th = measured ? storedThousandths(s.stockQuantity) : null;
  const cost = kind === 'PART' ? s.offStockUnitCostCents : s.operationUnitCostCents;
  return {
    key: newLineKey(),
    kind,
    source,
    part: ref ? { id: ref, name: s.title, brand: null, code: null } : null,
    unit,
    title: s.title,
    quantity: measured ? (th === null ? '' : thousandthsInputText(th)) : String(s.quantity),
    unitAmount: moneyText(s.unitAmountCents),
    unitCost: moneyText(cost),
    offStock: kind === 'PART' && s.offStock,
    vat: kind === 'PART' && s.fixedStockVat === true ? { inclusive: s.priceIncludesVat, rateBps: s.vatRateBps ?? 2000 } : null,
    stored: {
      publicId: s.publicId ?? '',
      unit: isLineUnit(s.unit) ? s.unit : null,
      hadCostMark: kind === 'PART' ? s.offStock : s.operationCost,
      hadCostValue: cost !== null && cost !== undefined,
    },
    kindLocked: true,
  };
}

/** Two rows hold the same values; the local key says nothing about content. */
export function sameLine(a: EditableLine, b: EditableLine): boolean {
  return (
    a.kind === b.kind &&
    a.source === b.source &&
    (a.part?.id ?? null) === (b.part?.id ?? null) &&
    a.unit === b.unit &&
    a.title === b.title &&
    a.quantity === b.quantity &&
    a.unitAmount === b.unitAmount &&
    a.unitCost === b.unitCost &&
    a.offStock === b.offStock &&
    (a.vat?.inclusive ?? null) === (b.vat?.inclusive ?? null) &&
    (a.vat?.rateBps ?? null) === (b.vat?.rateBps ?? null) &&
    (a.stored?.publicId ?? null) === (b.stored?.publicId ?? null)
  );
}
