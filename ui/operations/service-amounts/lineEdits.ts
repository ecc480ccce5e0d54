import { asKurus, moneyInputText } from '../../foundation/format/money';
import { cardVatOf, type PartSearchItem } from './api';
import type { EditableLine, LineKind } from './editableLine';
import { isMeasured } from './lineMath';

/** Back to a manual row: the binding goes, and a poured or weighed amount becomes one piece. */
export function unbind(l: EditableLine): EditableLine {
  return { ...l, source: 'MANUAL', part: null, unit: 'PIECE', quantity: isMeasured(l.unit) && l.kind === 'PART' ? '1' : l.quantity, vat: null };
}

export function changeKind(l: EditableLine, kind: LineKind, vatRuleOn: boolean): EditableLine {
  if (l.kindLocked || l.kind === kind) return l;
  if (kind === 'OPERATION') return { ...unbind(l), kind, offStock: false };
  const next = { ...l, kind };
  if (vatRuleOn && !next.vat) next.vat = { inclusive: l.unitAmount.trim() === '', rateBps: 2000 };
  return next;
}

/** A search result bound to the row; returns where focus should go next. */
export function applyPick(l: EditableLine, item: PartSearchItem): { line: EditableLine; focus: 'unitAmount' | 'quantity' } {
  const next: EditableLine = {
    ...l,
    kind: 'PART',
    source: item.source,
    part: { id: item.publicId, name: item.name, brand: item.brand || null, code: item.stockCode || item.sku || null },
    unit: item.unit ?? 'PIECE',
    title: item.name,
    quantity: '1',
  };
  if (item.source === 'SHOP_CARD') {
    next.offStock = false;
    next.unitCost = '';
  }
  const card = cardVatOf(item);
  if (card) {
    const priceTyped = l.unitAmount.trim() !== '';
    if (l.stored && !l.vat) {
      next.vat = null;
    } else if (priceTyped) {
      next.vat = l.vat ?? { inclusive: false, rateBps: card.rateBps };
    } else {
      next.vat = { inclusive: card.inclusive, rateBps: card.rateBps };
      const price = card.priceCents === null ? null : asKurus(card.priceCents);
      if (price !== null && price > 0) next.unitAmount = moneyInputText(price);
    }
  }
  return { line: next, focus: next.unitAmount.trim() === '' ? 'unitAmount' : 'quantity' };
}
