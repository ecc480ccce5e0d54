import { hasPermission, type Membership } from '../../foundation/api/me';
import { searchForm, trLower, trUpper } from '../../foundation/format/text';

// ---- access ---------------------------------------------------------------------------------

export interface VehicleAccess {
  list: boolean;
  create: boolean;
  edit: boolean;
  ownerChange: boolean;
  remove: boolean;
  quoteCreate: boolean;
  serviceStart: boolean;
  money: boolean;
  maintenance: boolean;
  openCustomer: boolean;
}

export const NO_VEHICLE_ACCESS: VehicleAccess = {
  list: false,
  create: false,
  edit: false,
  ownerChange: false,
  remove: false,
  quoteCreate: false,
  serviceStart: false,
  money: false,
  maintenance: false,
  openCustomer: false,
};

export const FULL_VEHICLE_ACCESS: VehicleAccess = Object.fromEntries(
  Object.keys(NO_VEHICLE_ACCESS).map((k) => [k, true]),
) as unknown as VehicleAccess;

export function vehicleAccess(m: Membership | null | undefined): VehicleAccess {
  if (!m) return NO_VEHICLE_ACCESS;
  const can = (word: string) => hasPermission(m, word);
  return {
    list: can('VEHICLE_LIST_ALL'),
    create: can('VEHICLE_CREATE'),
    edit: can('VEHICLE_EDIT'),
    ownerChange: can('VEHICLE_CUSTOMER_REASSIGN'),
    remove: m.role === 'OWNER' && can('VEHICLE_ARCHIVE'),
    quoteCreate: can('QUOTE_CREATE'),
    serviceStart: can('SERVICE_CREATE'),
    money: can('FINANCIAL_SUMMARY_VIEW'),
    maintenance: can('REMINDER_LIST_ALL'),
    openCustomer: can('CUSTOMER_LIST_ALL'),
  };
}

// ---- plates ---------------------------------------------------------------------------------

const PLATE = /^(\d{2})([A-Z]{1,3})(\d{1,5})$/;

function plateUpper(text: string): string {
  return trUpper(text).replace(/İ/g, 'I');
}

/** A typed plate in its travelling form ("34ABC123"), or null when it is not a Turkish plate. */
export function normalizePlate(typed: string): string | null {
  const t = plateUpper(typed.trim()).replace(/[\s-]/g, '');
  return PLATE.test(t) ? t : null;
}

export function displayPlate(plate: string | null | undefined): string {
  if (!plate) return '—';
  const m = PLATE.exec(plate);
  return m ? `${m[1]} ${m[2]} ${m[3]}` : plate;
}

const PLATE_PREFIX = /^(\d{1,2})$|^(\d{2})([A-Z]{1,3})$|^(\d{2})([A-Z]{1,3})(\d{1,5})$/;

/**
 * The plate field as the user types: upper-cased, and grouped with single spaces while it still
 * reads as the start of a plate; otherwise only runs of spaces collapse.
 */
export function typingPlate(text: string): string {
  const up = plateUpper(text);
  const bare = up.replace(/[\s-]/g, '');
  const m = PLATE_PREFIX.exec(bare);
  const trailing = /\s$/.test(up) && bare !== '' ? ' ' : '';
  if (!m) return up.replace(/^\s+/, '').replace(/\s+/g, ' ');
  const groups = m[1] !== undefined ? [m[1]] : m[2] !== undefined ? [m[2], m[3]!] : [m[4]!, m[5]!, m[6]!];
  const shown = groups.join(' ');
  // A space typed after a finished group is kept, so the next group can be started by hand.
  return groups.length < 3 && trailing ? `${shown} ` : shown;
}

/** Shown under a refused plate that cannot be Turkish at all. */
export function foreignPlateHint(typed: string): boolean {
  const t = typed.trim();
  return t !== '' && normalizePlate(t) === null && !/^\d{2}/.test(t.replace(/[\s-]/g, ''));
}

// ---- VIN, kilometres, year ------------------------------------------------------------------

export function normalizeVin(text: string): string {
  return trUpper(text.replace(/[İı]/g, 'I')).replace(/İ/g, 'I').replace(/[\s\-._]/g, '');
}

export function vinError(text: string): string | null {
  const v = normalizeVin(text);
  if (v === '') return 'Şasi numarası gerekli.';
  if (v.length > 32) return 'Şasi numarası en fazla 32 karakter olabilir.';
  if (!/^[A-Z0-9]+$/.test(v)) return 'Şasi numarası yalnızca harf ve rakam içerebilir.';
  return null;
}

export const KM_MAX = 2_000_000;

/** Digits only, no leading zeros, at most nine, grouped with Turkish thousands dots. */
export function typingKm(text: string): string {
  const digits = text.replace(/\D/g, '').replace(/^0+/, '').slice(0, 9);
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

/** One to seven digits, with or without correct thousands dots, from 1 to 2,000,000. */
export function parseKm(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,7}$/.test(t) && !/^\d{1,3}(\.\d{3}){1,2}$/.test(t)) return null;
  const n = Number(t.replace(/\./g, ''));
  return n >= 1 && n <= KM_MAX ? n : null;
}

export const YEAR_MIN = 1948;

export function yearError(text: string, now: Date): string | null {
  const max = now.getFullYear() + 1;
  const t = text.trim();
  if (!/^\d{4}$/.test(t) || Number(t) < YEAR_MIN || Number(t) > max) return `Araç yılı 1948 ile ${max} arasında olmalıdır.`;
  return null;
}

// ---- technical choices ----------------------------------------------------------------------

export const FUEL_CHOICES = [
  { value: 'BENZIN', label: 'Benzin' },
  { value: 'DIZEL', label: 'Dizel' },
  { value: 'LPG', label: 'LPG' },
  { value: 'HIBRIT', label: 'Hibrit' },
  { value: 'ELEKTRIK', label: 'Elektrik' },
] as const;

export const TRANSMISSION_CHOICES = [
  'Manuel',
  'Otomatik',
  'Çift Kavramalı Otomatik (DCT)',
  'Tek Vitesli (Elektrikli)',
  'Yarı Otomatik',
  'CVT (Otomatik)',
] as const;

export const BODY_TYPES: readonly { value: string; label: string; catalog: readonly string[] }[] = [
  { value: 'Cabrio', label: 'Cabrio / Roadster', catalog: ['Cabrio', 'Roadster', 'Convertible'] },
  { value: 'Coupe', label: 'Coupe', catalog: ['Coupe', 'Coupé'] },
  { value: 'Hatchback', label: 'Hatchback', catalog: ['Hatchback'] },
  { value: 'Pickup', label: 'Pickup', catalog: ['Pickup'] },
  { value: 'Sedan', label: 'Sedan', catalog: ['Sedan'] },
  { value: 'Station Wagon', label: 'Station Wagon', catalog: ['Station Wagon'] },
  { value: 'SUV', label: 'SUV / Arazi', catalog: ['SUV', 'Off-Road / SUV', 'Arazi / SUV'] },
  {
    value: 'Other',
    label: 'Diğer',
    catalog: ['Other', 'Diğer', 'Van', 'Bus', 'Commercial Van', 'Compact Van', 'Leisure Activity Vehicle (LAV)', 'LAV', 'Motorhome', 'Minivan', 'Mini Van', 'Panelvan', 'Panel Van', 'Karavan', 'Truck'],
  },
];

export function fuelLabel(code: string | null | undefined): string {
  return FUEL_CHOICES.find((f) => f.value === code)?.label ?? (code || '—');
}

export function bodyTypeLabel(value: string | null | undefined): string {
  return BODY_TYPES.find((b) => b.value === value)?.label ?? (value || '—');
}

export function fuelFromCatalog(label: string | null | undefined): string | null {
  return FUEL_CHOICES.find((f) => f.label === label)?.value ?? null;
}

export function transmissionFromCatalog(label: string | null | undefined): string | null {
  return (TRANSMISSION_CHOICES as readonly string[]).includes(label ?? '') ? label! : null;
}

export function bodyTypeFromCatalog(label: string | null | undefined): string | null {
  if (!label) return null;
  return BODY_TYPES.find((b) => b.catalog.includes(label))?.value ?? null;
}

/** The listed choices, plus a stored value the list does not know, so it is never lost. */
export function withStored<T extends { value: string; label: string }>(choices: readonly T[], stored: string | null | undefined): { value: string; label: string }[] {
  const list = choices.map((c) => ({ value: c.value, label: c.label }));
  if (stored && !list.some((c) => c.value === stored)) list.push({ value: stored, label: stored });
  return list;
}

// ---- catalogue choices ----------------------------------------------------------------------

export interface CatalogChoice {
  /** Null for free text. */
  id: string | null;
  name: string;
}

export function sameName(a: string, b: string): boolean {
  return trLower(a.trim()) === trLower(b.trim());
}

/** The option a typed text names, if the loaded options hold one of that name. */
export function matchOption<T extends { publicId: string; name: string }>(typed: string, options: readonly T[]): T | null {
  return options.find((o) => sameName(o.name, typed)) ?? null;
}

// ---- the form -------------------------------------------------------------------------------

export interface RequiredFields {
  bodyType: boolean;
  fuel: boolean;
  transmission: boolean;
  variant: boolean;
  year: boolean;
}

export const ALL_REQUIRED: RequiredFields = { bodyType: true, fuel: true, transmission: true, variant: true, year: true };

export interface VehicleFormValues {
  plate: string;
  make: CatalogChoice | null;
  series: CatalogChoice | null;
  variant: CatalogChoice | null;
  year: string;
  km: string;
  vin: string;
  customer: { publicId: string; name: string } | null;
  fuel: string;
  transmission: string;
  bodyType: string;
  drivetrain: string;
  catalogFuelLabel: string;
  note: string;
}

export const EMPTY_VEHICLE_FORM: VehicleFormValues = {
  plate: '',
  make: null,
  series: null,
  variant: null,
  year: '',
  km: '',
  vin: '',
  customer: null,
  fuel: '',
  transmission: '',
  bodyType: '',
  drivetrain: '',
  catalogFuelLabel: '',
  note: '',
};

export type VehicleField = 'plate' | 'make' | 'series' | 'variant' | 'year' | 'km' | 'customer' | 'fuel' | 'transmission' | 'bodyType' | 'vin' | 'note';
export type VehicleErrors = Partial<Record<VehicleField, string>>;
export const VEHICLE_FIELD_ORDER: readonly VehicleField[] = ['plate', 'make', 'series', 'variant', 'year', 'km', 'customer', 'fuel', 'transmission', 'bodyType', 'vin', 'note'];

function seriesAndVariantErrors(v: VehicleFormValues, errors: VehicleErrors, variantRequired: boolean) {
  const series = v.series?.name.trim() ?? '';
  if (series === '') errors.series = 'Seri seçin.';
  else if (series.length > 100) errors.series = 'Seri en fazla 100 karakter olabilir.';
  const variant = v.variant?.name.trim() ?? '';
  if (variant.length > 100) errors.variant = 'Model en fazla 100 karakter olabilir.';
  else if (variant === '' && variantRequired) errors.variant = 'Model seçin.';
}

export function validateVehicleCreate(v: VehicleFormValues, required: RequiredFields, now: Date): VehicleErrors {
  const errors: VehicleErrors = {};
  if (normalizePlate(v.plate) === null) errors.plate = 'Geçerli bir plaka girin.';
  if (!v.make) errors.make = 'Marka seçin.';
  seriesAndVariantErrors(v, errors, required.variant);
  if (v.year.trim() === '') {
    if (required.year) errors.year = 'Yıl seçin.';
  } else {
    const y = yearError(v.year, now);
    if (y) errors.year = y;
  }
  if (parseKm(v.km) === null) errors.km = 'Kilometre 1 veya daha büyük bir tam sayı olmalıdır.';
  if (v.vin.trim() !== '') {
    const e = vinError(v.vin);
    if (e) errors.vin = e;
  }
  if (!v.customer) errors.customer = 'Müşteri seçin.';
  if (required.fuel && v.fuel === '') errors.fuel = 'Yakıt tipi seçin.';
  if (required.transmission && v.transmission === '') errors.transmission = 'Şanzıman seçin.';
  if (required.bodyType && v.bodyType === '') errors.bodyType = 'Kasa tipi seçin.';
  if (v.note.trim().length > 20_000) errors.note = 'Not en fazla 20.000 karakter olabilir.';
  return errors;
}

export interface StoredIdentity {
  year: number | null;
  vin: string | null;
}

/** Edits check what the user can change here; the shop's required fields are not applied. */
export function validateVehicleEdit(v: VehicleFormValues, stored: StoredIdentity, now: Date): VehicleErrors {
  const errors: VehicleErrors = {};
  if (!v.make) errors.make = 'Marka seçin.';
  seriesAndVariantErrors(v, errors, false);
  const yearChanged = v.year.trim() !== (stored.year === null ? '' : String(stored.year));
  if (yearChanged && v.year.trim() !== '') {
    const y = yearError(v.year, now);
    if (y) errors.year = y;
  }
  if (v.vin.trim() === '') {
    if (stored.vin) errors.vin = 'Şasi numarası boş bırakılamaz.';
  } else if (normalizeVin(v.vin) !== (stored.vin ?? '')) {
    const e = vinError(v.vin);
    if (e) errors.vin = e;
  }
  if (v.note.trim().length > 20_000) errors.note = 'Not en fazla 20.000 karakter olabilir.';
  return errors;
}

export function firstVehicleError(errors: VehicleErrors): VehicleField | null {
  return VEHICLE_FIELD_ORDER.find((f) => errors[f] !== undefined) ?? null;
}

/**
 * Make, series and model as the service takes them: a catalogue series by id, a typed one by
 * name; a catalogue model only under a catalogue series, otherwise by its name.
 */
export function catalogIdentity(v: Pick<VehicleFormValues, 'make' | 'series' | 'variant'>): Record<string, string> {
  const out: Record<string, string> = {};
  if (v.make?.id) out.makeCatalogPublicId = v.make.id;
  if (v.series?.id) out.modelCatalogPublicId = v.series.id;
  else if (v.series) out.model = v.series.name.trim();
  const variant = v.variant?.name.trim() ?? '';
  if (v.variant?.id && v.series?.id) out.variantCatalogPublicId = v.variant.id;
  else if (variant !== '') out.customVariantName = variant;
  return out;
}

function technical(v: VehicleFormValues): Record<string, string> {
  const out: Record<string, string> = {};
  if (v.fuel) out.fuelType = v.fuel;
  for (const [key, value] of [
    ['transmissionType', v.transmission],
    ['bodyType', v.bodyType],
    ['drivetrain', v.drivetrain],
    ['catalogFuelLabel', v.catalogFuelLabel],
  ] as const) {
    if (value.trim() !== '') out[key] = value.trim();
  }
  return out;
}

export function createVehicleFields(v: VehicleFormValues): Record<string, unknown> {
  const body: Record<string, unknown> = {
    plateNumber: normalizePlate(v.plate),
    ...catalogIdentity(v),
    currentKm: parseKm(v.km),
    ...technical(v),
    customerPublicId: v.customer?.publicId,
  };
  if (v.year.trim() !== '') body.year = Number(v.year.trim());
  if (v.vin.trim() !== '') body.vin = normalizeVin(v.vin);
  if (v.note.trim() !== '') body.note = v.note.trim();
  return body;
}

export interface StoredVehicle {
  makeCatalogPublicId: string | null;
  modelCatalogPublicId: string | null;
  variantCatalogPublicId: string | null;
  year: number | null;
  drivetrain: string | null;
  catalogFuelLabel: string | null;
}

/**
 * An update: the year only when it changed (null when cleared). Drivetrain and the catalogue
 * fuel label come from the catalogue model; when the identity is unchanged and the form holds
 * none (it was never loaded into the form), the stored ones are kept rather than cleared.
 */
export function updateVehicleFields(v: VehicleFormValues, stored: StoredVehicle): Record<string, unknown> {
  const identity = catalogIdentity(v);
  const body: Record<string, unknown> = { ...identity };
  const year = v.year.trim();
  if (year !== (stored.year === null ? '' : String(stored.year))) body.year = year === '' ? null : Number(year);
  body.fuelType = v.fuel || null;
  body.transmissionType = v.transmission.trim() || null;
  body.bodyType = v.bodyType.trim() || null;
  const sameIdentity =
    (identity.makeCatalogPublicId ?? null) === stored.makeCatalogPublicId &&
    (identity.modelCatalogPublicId ?? null) === stored.modelCatalogPublicId &&
    (identity.variantCatalogPublicId ?? null) === stored.variantCatalogPublicId;
  body.drivetrain = v.drivetrain.trim() || (sameIdentity ? stored.drivetrain : null);
  body.catalogFuelLabel = v.catalogFuelLabel.trim() || (sameIdentity ? stored.catalogFuelLabel : null);
  body.note = v.note.trim();
  return body;
}

// ---- table ----------------------------------------------------------------------------------

export type VehicleColumn = 'plate' | 'brand' | 'year' | 'km' | 'owner' | 'vin';
export interface VehicleSort {
  column: VehicleColumn;
  dir: 'asc' | 'desc';
}
export const DEFAULT_VEHICLE_SORT: VehicleSort = { column: 'plate', dir: 'asc' };

export function nextVehicleSort(current: VehicleSort, column: VehicleColumn): VehicleSort {
  if (current.column !== column) return { column, dir: 'asc' };
  if (current.dir === 'asc') return { column, dir: 'desc' };
  return column === 'plate' ? { column, dir: 'asc' } : DEFAULT_VEHICLE_SORT;
}

export function vehicleTitle(v: { brand: string; model: string; variantName?: string | null; customVariantName?: string | null }): string {
  return [v.brand, v.model, v.variantName || v.customVariantName || '']
    .map((s) => s.trim())
    .filter(Boolean)
    .join(' ');
}

export function ownerName(customer: { displayName?: string | null; fullName: string | null } | null): string | null {
  return customer?.displayName || customer?.fullName || null;
}

export function kmText(km: number | null | undefined): string {
  return km == null ? '—' : km.toLocaleString('tr-TR');
}

export function vehicleFooterText(count: number): string {
  return count >= 100 ? 'İlk 100 araç gösteriliyor. Diğerlerini bulmak için plaka, marka ya da müşteriyle arayın.' : `${count} araç`;
}

/** Whether a new vehicle would be hidden by the current search or customer filter. */
export function hiddenBySearch(search: string, v: { plate: string; title: string; owner: string | null }): boolean {
  const q = searchForm(search);
  if (q === '') return false;
  return ![v.plate, displayPlate(v.plate), v.title, v.owner ?? ''].some((f) => searchForm(f).includes(q));
}

// ---- deletion -------------------------------------------------------------------------------

export interface PreviewService {
  publicId: string;
  title: string | null;
  status: string;
  totalPriceCents: number | null;
  paidAmountCents: number;
  partiallyPaid: boolean;
  updatedAt: string;
}

/** Services the delete takes away, and those that stay (cancelled ones in the archive mode). */
export function splitPreviewServices(mode: 'PERMANENT' | 'ARCHIVE', services: PreviewService[]): { removed: PreviewService[]; kept: PreviewService[] } {
  if (mode === 'PERMANENT') return { removed: services, kept: [] };
  return { removed: services.filter((s) => s.status === 'IN_PROGRESS'), kept: services.filter((s) => s.status !== 'IN_PROGRESS') };
}

export function deleteBodyOf(preview: {
  deletionMode: 'PERMANENT' | 'ARCHIVE';
  services: PreviewService[];
  quotes: { publicId: string; updatedAt: string }[];
}): Record<string, unknown> {
  return {
    expectedServices: preview.services.map((s) => ({ publicId: s.publicId, updatedAt: s.updatedAt, paidAmountCents: s.paidAmountCents })),
    expectedQuotes: preview.quotes.map((q) => ({ publicId: q.publicId, updatedAt: q.updatedAt })),
    expectedDeletionMode: preview.deletionMode,
  };
}
