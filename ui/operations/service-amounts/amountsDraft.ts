import { z } from 'zod';
import { isRecord } from '../../foundation/api/problem';

/** Draft fields the mobile side owns; the save hands them back untouched so nothing of it is lost. */
export type CarriedFields = Record<string, string | boolean>;

export interface AmountsDraft {
  updatedAt: string;
  carried: CarriedFields;
  /** The mobile side holds line changes that were never saved as the service's amounts. */
  unsaved: boolean;
  /** Stored line ids for which the draft holds an off-stock purchase price. */
  costLineIds: Set<string>;
}

const CARRIED_STRINGS: [string, number][] = [
  ['completionClientRequestId', 80],
  ['paidAmount', 40],
  ['paymentStatus', 40],
  ['reminderCustomDate', 40],
  ['reminderDateSelection', 40],
  ['reminderDueDate', 40],
  ['reminderKmSelection', 40],
  ['reminderCustomKmOffset', 20],
  ['reminderDueKm', 20],
];
const CARRIED_FLAGS = ['isFullyPaid', 'reminderEnabled'];
const DRAFT_LINE_ID = /^(qtl|sli)_[23456789abcdefghjkmnpqrstuvwxyz]{8}$/;

/** A money text as the mobile draft writes it: "1.250,50", "1250.5", "₺ 12". */
export function draftMoney(text: string): number | null {
  let t = text.replace(/[\s₺]/g, '');
  if (t.includes(',') && t.includes('.')) t = t.replace(/\./g, '').replace(',', '.');
  else if (t.includes(',')) t = t.replace(',', '.');
  if (!/^\d+(?:\.\d+)?$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

// Only the stamp is checked strictly; the rest of the workspace belongs to other readers.
const workspaceShape = z.object({ publicId: z.string(), updatedAt: z.string(), completionDraft: z.unknown().optional() }).passthrough();

export function readAmountsDraft(answer: unknown, expectedId: string): AmountsDraft | null {
  const parsed = workspaceShape.safeParse(answer);
  if (!parsed.success || parsed.data.publicId !== expectedId) return null;
  const draft = isRecord(parsed.data.completionDraft) ? parsed.data.completionDraft : {};
  const carried: CarriedFields = {};
  for (const [key, max] of CARRIED_STRINGS) {
    const v = draft[key];
    if (typeof v === 'string' && v.length <= max) carried[key] = v;
  }
  for (const key of CARRIED_FLAGS) {
    if (typeof draft[key] === 'boolean') carried[key] = draft[key] as boolean;
  }
  const items = Array.isArray(draft.items) ? draft.items : [];
  const costLineIds = new Set<string>();
  for (const item of items) {
    if (!isRecord(item)) continue;
    const id = item.publicId;
    if (typeof id !== 'string' || !DRAFT_LINE_ID.test(id) || item.offStock !== true) continue;
    if (typeof item.offStockUnitCost === 'string' && draftMoney(item.offStockUnitCost) !== null) costLineIds.add(id);
  }
  return {
    updatedAt: parsed.data.updatedAt,
    carried,
    unsaved: items.length > 0 && draft.exitDraftSaved !== true,
    costLineIds,
  };
}
