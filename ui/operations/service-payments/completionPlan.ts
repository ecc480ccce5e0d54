import { isRecord } from '../../foundation/api/problem';
import { draftMoney } from '../service-amounts/amountsDraft';
import type { Service } from '../services/api';
import { completionLineSchema, type CompletionLine, type ServiceDraft } from './api';

type StoredLine = Service['items'][number];

export type CompletionPlan =
  | { ok: true; items: CompletionLine[]; laborChargeCents: number; laborDiscountCents: number; expectedUpdatedAt: string }
  | { ok: false; reasons: string[]; moved: boolean };

const MOBILE = 'servisi mobil uygulamada tamamlayın.';
const KNOWN_DRAFT_KEYS = new Set([
  'publicId',
  'title',
  'quantity',
  'unitAmount',
  'lineCharge',
  'lineKind',
  'operationCost',
  'operationUnitCost',
  'partSource',
  'stockCardPublicId',
  'catalogProductPublicId',
  'unit',
  'stockQuantity',
  'offStock',
  'priceIncludesVat',
  'vatRateBps',
  'offStockUnitCost',
]);

const kurus = (text: unknown): number | null => {
  if (typeof text !== 'string') return null;
  if (text.trim() === '') return 0;
  const n = draftMoney(text);
  return n === null ? null : Math.round(n * 100);
};

function stockText(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  return typeof v === 'number' ? String(v) : String(v).trim();
}

function sameStock(a: unknown, b: unknown): boolean {
  const x = stockText(a);
  const y = stockText(b);
  if (x === null || y === null) return x === y;
  return Number(x) === Number(y);
}

const isBlankDraftItem = (it: Record<string, unknown>) =>
  (typeof it.title !== 'string' || it.title.trim() === '') && (it.unitAmount === undefined || it.unitAmount === '' || kurus(it.unitAmount) === 0);

function draftItemMatches(it: Record<string, unknown>, s: StoredLine): boolean {
  if (Object.keys(it).some((k) => !KNOWN_DRAFT_KEYS.has(k))) return false;
  if (typeof it.title !== 'string' || it.title.trim() !== s.title.trim()) return false;
  const q = typeof it.quantity === 'number' ? String(it.quantity) : it.quantity;
  if (typeof q !== 'string' || !/^\d{1,3}$/.test(q) || Number(q) !== s.quantity) return false;
  if (kurus(it.unitAmount) !== s.unitAmountCents) return false;
  if (it.lineCharge !== undefined && kurus(it.lineCharge) !== s.lineChargeCents) return false;
  if ((it.lineKind ?? null) !== (s.lineKind ?? null)) return false;
  if ((it.stockCardPublicId ?? null) !== (s.stockCard?.publicId ?? null)) return false;
  if ((it.catalogProductPublicId ?? null) !== (s.catalogProduct?.publicId ?? null)) return false;
  if (it.stockQuantity !== undefined && !sameStock(it.stockQuantity, s.stockQuantity)) return false;
  if (it.publicId !== undefined && it.publicId !== s.publicId) return false;
  if ((it.unit ?? null) !== (s.unit ?? null)) return false;
  if ((it.partSource ?? null) !== (s.partSource ?? null)) return false;
  if (it.priceIncludesVat !== undefined && it.priceIncludesVat !== s.priceIncludesVat) return false;
  if (it.vatRateBps !== undefined && it.vatRateBps !== s.vatRateBps) return false;
  if ((it.offStock === true) !== s.offStock) return false;
  if (it.operationCost !== undefined && it.operationCost !== s.operationCost) return false;
  const isPart = s.lineKind === 'PART';
  const draftCost = isPart ? it.offStockUnitCost : it.operationUnitCost;
  const storedCost = (isPart ? s.offStockUnitCostCents : s.operationUnitCostCents) ?? null;
  const cost = draftCost === undefined || draftCost === '' ? null : kurus(draftCost);
  return cost === storedCost;
}

/** Whether the mobile draft holds nothing beyond the stored lines and amounts. */
export function draftMatchesRecord(draft: unknown, r: Service): boolean {
  if (draft === null || draft === undefined) return true;
  if (!isRecord(draft)) return false;
  const items = Array.isArray(draft.items) ? draft.items : [];
  const filled = items.filter((it) => !isRecord(it) || !isBlankDraftItem(it));
  if (filled.length !== r.items.length) return false;
  for (let i = 0; i < filled.length; i++) {
    const it = filled[i];
    if (!isRecord(it) || !draftItemMatches(it, r.items[i]!)) return false;
  }
  if (kurus(draft.laborCharge ?? '') !== (r.laborChargeCents ?? 0)) return false;
  if (kurus(draft.discountCharge ?? '') !== (r.laborDiscountCents ?? 0)) return false;
  if (draft.vatEnabled !== undefined && draft.vatEnabled !== r.vatEnabled) return false;
  return true;
}

function completionLine(s: StoredLine): Record<string, unknown> {
  const line: Record<string, unknown> = { title: s.title, quantity: s.quantity, unitAmountCents: s.unitAmountCents, priceIncludesVat: s.priceIncludesVat };
  if (s.publicId !== null) line.publicId = s.publicId;
  if (s.lineKind !== null) line.lineKind = s.lineKind;
  if (s.partSource !== null) line.partSource = s.partSource;
  if (s.unit !== null) line.unit = s.unit;
  if (s.catalogProduct) line.catalogProductPublicId = s.catalogProduct.publicId;
  if (s.vatRateBps !== null) line.vatRateBps = s.vatRateBps;
  if (s.lineKind !== 'OPERATION') {
    if (s.stockCard) line.stockCardPublicId = s.stockCard.publicId;
    // The service may write six decimals; zeros past the third say nothing.
    const q = stockText(s.stockQuantity)?.replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '');
    if (q !== undefined) line.stockQuantity = q;
  }
  return line;
}

function lineReason(s: StoredLine, line: Record<string, unknown>): string | null {
  const title = s.title.trim();
  if (title === '' || s.title.length > 200) return `Bir satırın adı boş ya da çok uzun; ${MOBILE}`;
  const t = `"${title}"`;
  if (!Number.isInteger(s.quantity) || s.quantity < 1 || s.quantity > 100) return `${t} satırının adedi 1 ile 100 arasında bir tam sayı değil; ${MOBILE}`;
  if (s.unitAmountCents === null) return `${t} satırının tutarı kayıtlı değil. Tutarlar mobil uygulamada girilir; ${MOBILE}`;
  const q = line.stockQuantity;
  if (typeof q === 'string' && (q.length > 16 || !/^\d{1,12}(?:\.\d{1,3})?$/.test(q))) return `${t} satırının stok miktarı masaüstünden gönderilemez; ${MOBILE}`;
  if (!completionLineSchema.safeParse(line).success) return `${t} satırı masaüstünden gönderilemez; ${MOBILE}`;
  return null;
}

/** What completion sends for this record, or every reason the desktop cannot send it. */
export function completionPlan(r: Service, d: ServiceDraft | null): CompletionPlan {
  if (r.status !== 'IN_PROGRESS') return { ok: false, reasons: ['Bu servis açık değil; tamamlanamaz.'], moved: false };
  if (!d || d.publicId !== r.publicId || d.updatedAt !== r.updatedAt) {
    return { ok: false, reasons: ['Servis okunurken değişti. Bilgileri yeniden okuyun.'], moved: true };
  }
  if (!draftMatchesRecord(d.completionDraft, r)) {
    return {
      ok: false,
      reasons: ['Bu servisin mobil uygulamada kaydedilmiş, kayıtlı satırlardan farklı tutarları var. Masaüstü servisi yalnız kayıtlı satırlarla tamamlar; Servisi mobil uygulamada tamamlayın.'],
      moved: false,
    };
  }
  if (r.items.length === 0) return { ok: false, reasons: [`Serviste kayıtlı işlem veya parça yok. Tutarlar mobil uygulamada girilir; ${MOBILE}`], moved: false };
  if (r.items.length > 100) return { ok: false, reasons: [`Bu serviste 100'den fazla satır var; ${MOBILE}`], moved: false };
  const reasons = new Set<string>();
  const items: CompletionLine[] = [];
  for (const s of r.items) {
    const line = completionLine(s);
    const reason = lineReason(s, line);
    if (reason) reasons.add(reason);
    else items.push(completionLineSchema.parse(line));
  }
  const labor = r.laborChargeCents;
  if (labor === null || labor < 0 || labor > 2_000_000_000) reasons.add(`İşçilik ücreti kayıtlı değil. Tutarlar mobil uygulamada girilir; ${MOBILE}`);
  if (reasons.size > 0) return { ok: false, reasons: [...reasons], moved: false };
  return { ok: true, items, laborChargeCents: labor!, laborDiscountCents: r.laborDiscountCents ?? 0, expectedUpdatedAt: r.updatedAt };
}
