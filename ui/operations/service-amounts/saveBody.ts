import { z } from 'zod';
import { MONEY_CEILING } from '../../foundation/format/money';
import type { CarriedFields } from './amountsDraft';
import type { EditMode } from './blockers';
import { costApplies, countsOffStock, isBlank, isMeasuredLine, lineQuantity, type EditableLine } from './editableLine';
import type { AmountsValues } from './formValues';
import { COST_CEILING, liraDecimal, readMoney, thousandthsWireText } from './lineMath';

const LIRA = /^\d{1,10}(\.\d{1,2})?$/;
const liraText = (ceiling: number) =>
  z.string().regex(LIRA).refine((s) => Math.round(Number(s) * 100) <= ceiling);
const unit = z.enum(['PIECE', 'SET', 'LITER', 'KILOGRAM']);
const boundId = z.string().regex(/^[A-Za-z0-9_-]{1,32}$/);

const itemSchema = z
  .object({
    publicId: z.string().regex(/^[A-Za-z0-9_-]{1,16}$/).nullable(),
    title: z.string().refine((s) => s.trim().length >= 1 && s.trim().length <= 200),
    quantity: z.string().regex(/^(?:[1-9]\d?|100)$/),
    unitAmount: liraText(MONEY_CEILING),
    lineKind: z.enum(['OPERATION', 'PART']),
    operationCost: z.boolean().optional(),
    operationUnitCost: z.union([liraText(COST_CEILING), z.literal('')]).optional(),
    partSource: z.enum(['MANUAL', 'SHOP_CARD', 'CATALOG']).optional(),
    stockCardPublicId: boundId.optional(),
    catalogProductPublicId: boundId.optional(),
    unit: unit.optional(),
    stockQuantity: z.string().regex(/^\d{1,6}(\.\d{1,3})?$/).optional(),
    offStock: z.boolean().optional(),
    priceIncludesVat: z.boolean().optional(),
    vatRateBps: z.number().int().min(0).max(10000).optional(),
    offStockUnitCost: z.union([liraText(COST_CEILING), z.literal('')]).optional(),
    offStockCostCleared: z.literal(true).optional(),
  })
  .strict()
  .superRefine((it, ctx) => {
    const bad = (message: string) => ctx.addIssue({ code: z.ZodIssueCode.custom, message });
    if ((it.priceIncludesVat === undefined) !== (it.vatRateBps === undefined)) bad('vat pair');
    if (it.lineKind === 'OPERATION') {
      if (it.partSource || it.stockCardPublicId || it.catalogProductPublicId || it.unit || it.stockQuantity || it.offStock !== undefined) bad('operation');
      if (it.offStockUnitCost !== undefined || it.offStockCostCleared) bad('operation cost field');
      return;
    }
    if (it.operationCost !== undefined || it.operationUnitCost !== undefined) bad('part cost field');
    const source = it.partSource;
    if (source === undefined) return bad('source');
    if (source === 'SHOP_CARD' && (!it.stockCardPublicId || it.catalogProductPublicId)) bad('card binding');
    if (source === 'CATALOG' && (!it.catalogProductPublicId || it.stockCardPublicId)) bad('catalogue binding');
    if (source === 'MANUAL' && (it.stockCardPublicId || it.catalogProductPublicId || (it.unit !== undefined && it.unit !== 'PIECE'))) bad('manual binding');
    if (source !== 'MANUAL' && !it.unit) bad('bound unit');
    const measured = it.unit === 'LITER' || it.unit === 'KILOGRAM';
    if (measured && (!it.stockQuantity || it.quantity !== '1')) bad('measured quantity');
    if (!measured && it.stockQuantity !== undefined) bad('counted quantity');
  });

const carried = {
  completionClientRequestId: z.string().max(80).optional(),
  paidAmount: z.string().max(40).optional(),
  paymentStatus: z.string().max(40).optional(),
  reminderCustomDate: z.string().max(40).optional(),
  reminderDateSelection: z.string().max(40).optional(),
  reminderDueDate: z.string().max(40).optional(),
  reminderKmSelection: z.string().max(40).optional(),
  reminderCustomKmOffset: z.string().max(20).optional(),
  reminderDueKm: z.string().max(20).optional(),
  isFullyPaid: z.boolean().optional(),
  reminderEnabled: z.boolean().optional(),
};

export const saveAmountsBodySchema = z
  .object({
    clientRequestId: z.string().regex(/^dse-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/),
    expectedUpdatedAt: z.string().min(1).max(40),
    draftVersion: z.literal(5),
    laborCharge: liraText(MONEY_CEILING),
    discountCharge: liraText(MONEY_CEILING),
    vatEnabled: z.boolean().optional(),
    expectedVatEnabled: z.boolean().optional(),
    items: z.array(itemSchema).max(100),
    ...carried,
  })
  .strict()
  .superRefine((b, ctx) => {
    const bad = (message: string) => ctx.addIssue({ code: z.ZodIssueCode.custom, message });
    if ((b.vatEnabled === undefined) !== (b.expectedVatEnabled === undefined)) bad('vat pair');
    if (Number(b.discountCharge) > Number(b.laborCharge)) bad('discount above labour');
    if (b.items.length === 0 && Number(b.laborCharge) <= 0) bad('nothing to save');
  });

export type SaveAmountsBody = z.infer<typeof saveAmountsBodySchema>;
export type SaveItem = z.infer<typeof itemSchema>;

const kurusOf = (text: string) => {
  const r = readMoney(text);
  return r.ok ? (r.value ?? 0) : 0;
};

/** One row as the exit draft carries it; the row has passed validation already. */
export function itemOf(l: EditableLine): SaveItem {
  const item: SaveItem = {
    publicId: l.stored?.publicId ?? null,
    title: l.title.trim(),
    quantity: isMeasuredLine(l) ? '1' : String(lineQuantity(l)),
    unitAmount: liraDecimal(kurusOf(l.unitAmount)),
    lineKind: l.kind,
  };
  const cost = l.unitCost.trim() === '' ? null : kurusOf(l.unitCost);
  if (l.kind === 'OPERATION') {
    if (cost !== null) {
      item.operationCost = true;
      item.operationUnitCost = liraDecimal(cost);
    } else if (l.stored?.hadCostValue) {
      item.operationCost = false;
    } else if (l.stored?.hadCostMark) {
      item.operationCost = true;
    }
    return item;
  }
  item.partSource = l.source;
  if (l.source === 'SHOP_CARD') item.stockCardPublicId = l.part!.id;
  if (l.source === 'CATALOG') item.catalogProductPublicId = l.part!.id;
  if (l.source !== 'MANUAL') item.unit = l.unit;
  else if (l.stored?.unit) item.unit = 'PIECE';
  if (isMeasuredLine(l)) item.stockQuantity = thousandthsWireText(lineQuantity(l)!);
  const offStock = countsOffStock(l);
  item.offStock = offStock;
  if (l.vat) {
    item.priceIncludesVat = l.vat.inclusive;
    item.vatRateBps = l.vat.rateBps;
  }
  if (offStock && costApplies(l)) {
    if (cost !== null) item.offStockUnitCost = liraDecimal(cost);
    else if (l.stored?.hadCostValue) {
      item.offStockUnitCost = '';
      item.offStockCostCleared = true;
    }
  }
  return item;
}

export interface SaveContext {
  mode: EditMode;
  clientRequestId: string;
  expectedUpdatedAt: string;
  /** The stored values: what a discount-only save sends for everything but the discount. */
  stored: AmountsValues;
  storedVatEnabled: boolean;
  carried: CarriedFields;
}

/** The exit-draft body: the form in full mode; the stored amounts with the form's discount otherwise. */
export function buildSaveBody(form: AmountsValues, ctx: SaveContext): SaveAmountsBody {
  const source = ctx.mode === 'full' ? form : { ...ctx.stored, discount: form.discount };
  const body: SaveAmountsBody = {
    clientRequestId: ctx.clientRequestId,
    expectedUpdatedAt: ctx.expectedUpdatedAt,
    draftVersion: 5,
    laborCharge: liraDecimal(kurusOf(source.labor)),
    discountCharge: liraDecimal(kurusOf(source.discount)),
    items: source.lines.filter((l) => !isBlank(l)).map(itemOf),
    ...ctx.carried,
  };
  if (ctx.mode === 'full' && form.vatEnabled !== ctx.storedVatEnabled) {
    body.vatEnabled = form.vatEnabled;
    body.expectedVatEnabled = ctx.storedVatEnabled;
  }
  return body;
}
