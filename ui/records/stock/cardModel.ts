// The card form's values, checks and the body they send: a create sends every filled field,
// an edit only what changed.
import { kurus, moneyInputText, parseMoneyInput } from '../../foundation/format/money';
import { trLower } from '../../foundation/format/text';
import type { CardDetail } from './api';
import { formatMilli, isCountedUnit, milliText, quantityInputText, readTypedQuantity, type StockStatus, type StockUnit } from './quantity';

/** A supplier or brand as the form holds it: chosen from the list (with id) or typed as a new name. */
export interface SupplierValue {
  id: string | null;
  name: string;
}

export interface CardValues {
  name: string;
  shortCode: string;
  brand: string;
  brandId: string | null;
  category: string;
  sku: string;
  unit: StockUnit;
  packageQuantity: string;
  shelfLocation: string;
  minStock: string;
  criticalStock: string;
  salePrice: string;
  vat: string;
  includesVat: boolean;
  fxIndexed: boolean;
  description: string;
  isActive: boolean;
  supplierCode: string;
  barcode: string;
  oemCodes: string[];
  legacyCodes: string[];
  equivalentCodes: string[];
  supersededBy: { id: string; name: string } | null;
  defaultSupplier: SupplierValue | null;
  altSuppliers: SupplierValue[];
  leadTime: string;
  minOrder: string;
  targetPurchase: string;
}

export const EMPTY_CARD: CardValues = {
  name: '',
  shortCode: '',
  brand: '',
  brandId: null,
  category: '',
  sku: '',
  unit: 'PIECE',
  packageQuantity: '1',
  shelfLocation: '',
  minStock: '',
  criticalStock: '',
  salePrice: '',
  vat: '',
  includesVat: false,
  fxIndexed: false,
  description: '',
  isActive: true,
  supplierCode: '',
  barcode: '',
  oemCodes: [],
  legacyCodes: [],
  equivalentCodes: [],
  supersededBy: null,
  defaultSupplier: null,
  altSuppliers: [],
  leadTime: '',
  minOrder: '',
  targetPurchase: '',
};

const price = (v: number | null | undefined) => (typeof v === 'number' ? moneyInputText(kurus(v)) : '');

export function cardValues(c: CardDetail): CardValues {
  return {
    name: c.name,
    shortCode: c.shortCode ?? '',
    brand: c.brand,
    brandId: c.brandPublicId,
    category: c.category ?? '',
    sku: c.sku ?? '',
    unit: c.unit,
    packageQuantity: quantityInputText(c.packageQuantity),
    shelfLocation: c.shelfLocation ?? '',
    minStock: quantityInputText(c.minStockQuantity),
    criticalStock: quantityInputText(c.criticalStockQuantity),
    salePrice: price(c.defaultSaleUnitCents),
    vat: c.defaultVatRateBps === null ? '' : String(c.defaultVatRateBps),
    includesVat: c.defaultPriceIncludesVat,
    fxIndexed: c.fxIndexedCost,
    description: c.description ?? '',
    isActive: c.isActive,
    supplierCode: c.supplierCode ?? '',
    barcode: c.barcode ?? '',
    oemCodes: c.oemCodes,
    legacyCodes: c.legacyStockCodes,
    equivalentCodes: c.equivalentCodes,
    supersededBy: c.supersededBy ? { id: c.supersededBy.publicId, name: c.supersededBy.name } : null,
    defaultSupplier: c.purchasing.defaultSupplier ? { id: c.purchasing.defaultSupplier.publicId, name: c.purchasing.defaultSupplier.name } : null,
    altSuppliers: c.purchasing.alternativeSuppliers.map((x) => ({ id: x.publicId, name: x.name })),
    leadTime: c.purchasing.leadTimeDays === null ? '' : String(c.purchasing.leadTimeDays),
    minOrder: quantityInputText(c.purchasing.minOrderQuantity),
    targetPurchase: price(c.cost?.targetPurchaseCents),
  };
}

type Tab = 'general' | 'codes' | 'purchasing';
const TAB_OF: Partial<Record<keyof CardValues, Tab>> = {
  supplierCode: 'codes',
  barcode: 'codes',
  supersededBy: 'codes',
  oemCodes: 'codes',
  legacyCodes: 'codes',
  equivalentCodes: 'codes',
  defaultSupplier: 'purchasing',
  altSuppliers: 'purchasing',
  leadTime: 'purchasing',
  minOrder: 'purchasing',
  targetPurchase: 'purchasing',
};

/** Names compare ignoring case and repeated spaces, the way the suggest fields and code lists match. */
export function sameName(a: string, b: string): boolean {
  return trLower(a.trim().replace(/\s+/g, ' ')) === trLower(b.trim().replace(/\s+/g, ' '));
}

/** A code list after typing one more: trimmed, spaces collapsed, a repeat left out. */
export function addCode(list: readonly string[], typed: string): string[] {
  const code = typed.trim().replace(/\s+/g, ' ');
  if (code === '' || list.some((c) => sameName(c, code))) return [...list];
  return [...list, code];
}

/** A supplier chip once: by id when it has one, else by its name. */
export function addSupplier(list: readonly SupplierValue[], s: SupplierValue): SupplierValue[] {
  if (s.name.trim() === '' || list.some((x) => (s.id !== null && x.id === s.id) || sameName(x.name, s.name))) return [...list];
  return [...list, { id: s.id, name: s.name.trim() }];
}

const length = (label: string, text: string, max: number) => ([...text.trim()].length > max ? `${label} en fazla ${max} karakter olabilir.` : null);

function quantityCheck(text: string, positive = false): string | null {
  const t = text.trim();
  if (t === '') return null;
  if (t.startsWith('-')) return 'Değer negatif olamaz.';
  const q = readTypedQuantity(t);
  if (q.kind !== 'ok') return 'Geçerli bir miktar girin.';
  if (positive && q.milli === 0) return 'Miktar sıfırdan büyük olmalı.';
  return null;
}

function moneyCheck(text: string): string | null {
  if (text.trim().startsWith('-')) return 'Değer negatif olamaz.';
  const p = parseMoneyInput(text);
  if (!p.ok || (p.value !== null && p.value > 2_147_483_647)) return 'Geçerli bir tutar girin.';
  return null;
}

function cleanCodes(list: readonly string[]): string[] {
  return list.reduce<string[]>((out, c) => addCode(out, c), []);
}

function listCheck(label: string, list: readonly string[]): string | null {
  const codes = cleanCodes(list);
  if (codes.length > 20) return `${label} en fazla 20 kod alır.`;
  if (codes.some((c) => [...c].length > 40)) return `${label}: bir kod en fazla 40 karakter olabilir.`;
  return null;
}

export function cardErrors(v: CardValues, creating: boolean) {
  const e: Partial<Record<keyof CardValues, string | null>> = {
    name: v.name.trim() === '' ? 'Parça adı gerekli.' : length('Parça adı', v.name, 200),
    shortCode: length('Stok kodu', v.shortCode, 40),
    brand: v.brandId === null ? length('Marka adı', v.brand, 80) : null,
    sku: length('Parça kodu', v.sku, 80),
    category: length('Kategori', v.category, 80),
    description: length('Açıklama', v.description, 500),
    shelfLocation: length('Raf / Göz', v.shelfLocation, 40),
    barcode: length('Barkod', v.barcode, 40),
    supplierCode: length('Tedarikçi kodu', v.supplierCode, 40),
    minStock: quantityCheck(v.minStock),
    criticalStock: quantityCheck(v.criticalStock),
    minOrder: quantityCheck(v.minOrder, true),
    salePrice: moneyCheck(v.salePrice),
    targetPurchase: moneyCheck(v.targetPurchase),
  };
  const min = readTypedQuantity(v.minStock);
  const crit = readTypedQuantity(v.criticalStock);
  if (!e.criticalStock && min.kind === 'ok' && crit.kind === 'ok' && crit.milli > min.milli) e.criticalStock = 'Kritik seviye minimum stoktan büyük olamaz.';
  const lead = v.leadTime.trim();
  if (lead !== '') e.leadTime = lead.startsWith('-') ? 'Değer negatif olamaz.' : /^\d{1,4}$/.test(lead) && Number(lead) <= 365 ? null : 'Tedarik süresi 0 ile 365 gün arasında olmalı.';
  if (v.vat !== '' && !['0', '100', '1000', '2000'].includes(v.vat)) e.vat = 'KDV oranı %0, %1, %10 veya %20 olmalı.';
  e.oemCodes = listCheck('OEM kodları', v.oemCodes);
  e.legacyCodes = listCheck('Eski stok kodları', v.legacyCodes);
  e.equivalentCodes = listCheck('Muadil parçalar', v.equivalentCodes);
  const newSupplierTooLong = (s: SupplierValue | null) => s !== null && s.id === null && [...s.name.trim()].length > 200;
  if (newSupplierTooLong(v.defaultSupplier)) e.defaultSupplier = 'Tedarikçi adı en fazla 200 karakter olabilir.';
  if (v.altSuppliers.length > 10) e.altSuppliers = 'En fazla 10 alternatif tedarikçi eklenebilir.';
  else if (v.altSuppliers.some(newSupplierTooLong)) e.altSuppliers = 'Tedarikçi adı en fazla 200 karakter olabilir.';
  if (creating && !isCountedUnit(v.unit)) {
    const p = readTypedQuantity(v.packageQuantity);
    e.packageQuantity = p.kind !== 'ok' ? 'Geçerli bir miktar girin.' : p.milli === 0 ? 'Paket içeriği sıfırdan büyük olmalı.' : null;
  }
  const key = (Object.keys(e) as (keyof CardValues)[]).find((k) => e[k]);
  return { ...e, first: key ? { field: key, tab: TAB_OF[key] ?? ('general' as Tab) } : null };
}

function norm(v: CardValues, costs: boolean): Record<string, unknown> {
  const text = (s: string) => (s.trim() === '' ? null : s.trim());
  const qty = (s: string) => {
    const q = readTypedQuantity(s);
    return q.kind === 'ok' ? milliText(q.milli) : null;
  };
  const money = (s: string) => {
    const p = parseMoneyInput(s);
    return p.ok ? p.value : null;
  };
  return {
    name: v.name.trim(),
    shortCode: text(v.shortCode),
    brandPublicId: v.brandId ?? (text(v.brand) === null ? null : `new:${trLower(v.brand.trim())}`),
    category: text(v.category),
    sku: text(v.sku),
    shelfLocation: text(v.shelfLocation),
    minStockQuantity: qty(v.minStock),
    criticalStockQuantity: qty(v.criticalStock),
    defaultSaleUnitCents: money(v.salePrice),
    defaultVatRateBps: v.vat === '' ? null : Number(v.vat),
    defaultPriceIncludesVat: v.includesVat,
    fxIndexedCost: v.fxIndexed,
    description: text(v.description),
    isActive: v.isActive,
    supplierCode: text(v.supplierCode),
    barcode: text(v.barcode),
    supersededByPublicId: v.supersededBy?.id ?? null,
    oemCodes: cleanCodes(v.oemCodes),
    legacyStockCodes: cleanCodes(v.legacyCodes),
    equivalentCodes: cleanCodes(v.equivalentCodes),
    defaultSupplierPublicId: v.defaultSupplier === null ? null : (v.defaultSupplier.id ?? `new:${trLower(v.defaultSupplier.name.trim())}`),
    alternativeSupplierPublicIds: v.altSuppliers.map((s) => s.id ?? `new:${trLower(s.name.trim())}`),
    leadTimeDays: v.leadTime.trim() === '' ? null : Number(v.leadTime),
    minOrderQuantity: qty(v.minOrder),
    ...(costs ? { targetPurchaseCents: money(v.targetPurchase) } : {}),
  };
}

/**
 * The fields to send. A create sends what is filled; an edit what differs from the card as
 * read. A brand goes only by id: a typed new brand is made first and its id put in its place.
 */
export function cardBody(start: CardValues, v: CardValues, editing: boolean, costs: boolean): Record<string, unknown> {
  const now = norm(v, costs);
  const was = norm(start, costs);
  const out: Record<string, unknown> = {};
  for (const [k, value] of Object.entries(now)) {
    const same = JSON.stringify(value) === JSON.stringify(was[k]);
    if (editing ? same : value === null || (Array.isArray(value) && value.length === 0)) continue;
    if (!editing && (k === 'isActive' || k === 'defaultPriceIncludesVat' || k === 'fxIndexedCost') && value === false) continue;
    out[k] = value;
  }
  // Brands and suppliers go only by id: typed new names are made first and put in their place.
  // Until then a brand or default supplier is sent only when cleared, the alternatives only whole.
  const isNew = (x: unknown) => typeof x === 'string' && x.startsWith('new:');
  if (isNew(out.brandPublicId)) delete out.brandPublicId;
  if (isNew(out.defaultSupplierPublicId)) delete out.defaultSupplierPublicId;
  if (Array.isArray(out.alternativeSupplierPublicIds) && out.alternativeSupplierPublicIds.some(isNew)) delete out.alternativeSupplierPublicIds;
  if (!editing) {
    if (typeof out.name !== 'string') out.name = v.name.trim();
    out.unit = v.unit;
    const p = readTypedQuantity(v.packageQuantity);
    out.packageQuantity = !isCountedUnit(v.unit) && p.kind === 'ok' ? milliText(p.milli) : '1';
  }
  return out;
}

export interface NameMakers {
  brand(name: string): Promise<{ id: string; name: string }>;
  supplier(name: string): Promise<{ id: string; name: string }>;
}

/**
 * Makes the typed new brand, then each new supplier name once (the same name typed twice is one
 * supplier), one after another. Every made entry is handed to `kept` at once, so the form holds
 * it and a retry after a failure half way does not make it again.
 */
export async function makeNewNames(start: CardValues, v: CardValues, makers: NameMakers, kept: (v: CardValues) => void): Promise<CardValues> {
  let now = v;
  const keep = (next: CardValues) => {
    now = next;
    kept(next);
  };
  const brand = now.brand.trim();
  if (now.brandId === null && brand !== '' && !sameName(brand, start.brand)) {
    const made = await makers.brand(brand);
    keep({ ...now, brandId: made.id, brand: made.name });
  }
  const pendingName = () => [now.defaultSupplier, ...now.altSuppliers].find((s) => s !== null && s.id === null);
  for (let s = pendingName(); s; s = pendingName()) {
    const made = await makers.supplier(s.name.trim());
    const name = s.name;
    const swap = (x: SupplierValue): SupplierValue => (x.id === null && sameName(x.name, name) ? { id: made.id, name: made.name } : x);
    keep({ ...now, defaultSupplier: now.defaultSupplier ? swap(now.defaultSupplier) : null, altSuppliers: now.altSuppliers.map(swap) });
  }
  return now;
}

/**
 * The "Durum:" legend under the thresholds, from what is typed now: each status with the shelf
 * range that gives it. A threshold that is empty or does not read is left out, as the service
 * would leave it out.
 */
export function statusLegend(minStock: string, criticalStock: string): { status: StockStatus; range: string }[] {
  const read = (t: string) => {
    const q = readTypedQuantity(t);
    return q.kind === 'ok' ? q.milli : null;
  };
  const min = read(minStock);
  const critical = read(criticalStock);
  return [
    { status: 'OUT_OF_STOCK' as const, range: '0' },
    ...(critical !== null ? [{ status: 'CRITICAL' as const, range: `≤ ${formatMilli(critical)}` }] : []),
    ...(min !== null ? [{ status: 'LOW' as const, range: `≤ ${formatMilli(min)}` }] : []),
    { status: 'SUFFICIENT' as const, range: `> ${formatMilli(min ?? critical ?? 0)}` },
  ];
}
