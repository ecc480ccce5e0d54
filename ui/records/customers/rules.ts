import { hasPermission, type Membership } from '../../foundation/api/me';
import { groupNational, isE164, nationalPhone, toE164 } from '../../foundation/format/phone';
import { replaceControls, searchForm, trLower, trUpper } from '../../foundation/format/text';

// ---- access ---------------------------------------------------------------------------------

export interface CustomerAccess {
  list: boolean;
  create: boolean;
  edit: boolean;
  archive: boolean;
  quoteCreate: boolean;
  vehicleCreate: boolean;
  serviceStart: boolean;
  payments: boolean;
  money: boolean;
}

export const NO_CUSTOMER_ACCESS: CustomerAccess = {
  list: false,
  create: false,
  edit: false,
  archive: false,
  quoteCreate: false,
  vehicleCreate: false,
  serviceStart: false,
  payments: false,
  money: false,
};

export const FULL_CUSTOMER_ACCESS: CustomerAccess = Object.fromEntries(
  Object.keys(NO_CUSTOMER_ACCESS).map((k) => [k, true]),
) as unknown as CustomerAccess;

export function customerAccess(m: Membership | null | undefined): CustomerAccess {
  if (!m) return NO_CUSTOMER_ACCESS;
  const can = (word: string) => hasPermission(m, word);
  return {
    list: can('CUSTOMER_LIST_ALL'),
    create: can('CUSTOMER_CREATE'),
    edit: can('CUSTOMER_EDIT'),
    archive: can('CUSTOMER_ARCHIVE'),
    quoteCreate: can('QUOTE_CREATE'),
    vehicleCreate: can('VEHICLE_CREATE'),
    serviceStart: can('SERVICE_CREATE'),
    payments: can('SERVICE_PAYMENT_MANAGE'),
    money: can('FINANCIAL_SUMMARY_VIEW'),
  };
}

// ---- phone ----------------------------------------------------------------------------------

export const normalizePhone = toE164;

/** Table and inspector: a Turkish number as it is dialled at home ("0532 000 11 01"). */
export const displayPhone = nationalPhone;

/** The edit form shows the national digits beside its fixed "+90". */
export function phoneForForm(stored: string | null | undefined): string {
  if (!stored) return '';
  return stored.startsWith('+90') && isE164(stored) && stored.length === 13 ? groupNational(stored.slice(3)) : stored;
}

// ---- tax identity ---------------------------------------------------------------------------

function vknValid(d: number[]): boolean {
  let sum = 0;
  for (let i = 0; i < 9; i++) {
    const s = (d[i]! + 9 - i) % 10;
    let r = (s * 2 ** (9 - i)) % 9;
    if (s !== 0 && r === 0) r = 9;
    sum += r;
  }
  return (10 - (sum % 10)) % 10 === d[9];
}

function tcknValid(d: number[]): boolean {
  if (d[0] === 0) return false;
  const odd = d[0]! + d[2]! + d[4]! + d[6]! + d[8]!;
  const even = d[1]! + d[3]! + d[5]! + d[7]!;
  if ((((7 * odd - even) % 10) + 10) % 10 !== d[9]) return false;
  return d.slice(0, 10).reduce((a, b) => a + b, 0) % 10 === d[10];
}

export function cleanTaxId(text: string): string {
  return text.replace(/[\s-]/g, '');
}

/** The message for a corporate tax id, or null when it passes the check-digit rules. */
export function taxIdError(text: string): string | null {
  const t = cleanTaxId(text);
  if (t === '') return 'VKN / TCKN zorunludur.';
  if (!/^\d{10}$|^\d{11}$/.test(t)) return 'VKN 10 hane, TCKN 11 hane olmalıdır.';
  const digits = Array.from(t, Number);
  const ok = digits.length === 10 ? vknValid(digits) : tcknValid(digits);
  return ok ? null : 'VKN / TCKN biçimi geçersiz.';
}

// ---- names ----------------------------------------------------------------------------------

export function collapseSpaces(text: string): string {
  return text.trim().replace(/\s+/g, ' ');
}

export function fullNameOf(first: string, last: string): string {
  return collapseSpaces(`${first} ${last}`);
}

/** One word is a first name; with more, the last word is the surname. */
export function splitName(name: string): { firstName: string; lastName: string } {
  const words = collapseSpaces(name).split(' ').filter(Boolean);
  if (words.length <= 1) return { firstName: words[0] ?? '', lastName: '' };
  return { firstName: words.slice(0, -1).join(' '), lastName: words[words.length - 1]! };
}

/** The first letters of the first two words, upper-cased the Turkish way. */
export function avatarInitials(name: string): string {
  const words = collapseSpaces(name).split(' ').filter(Boolean).slice(0, 2);
  return trUpper(words.map((w) => Array.from(w)[0] ?? '').join(''));
}

// ---- the form -------------------------------------------------------------------------------

export type CustomerKind = 'INDIVIDUAL' | 'CORPORATE';

export interface CustomerFormValues {
  kind: CustomerKind;
  firstName: string;
  lastName: string;
  institutionName: string;
  taxId: string;
  phone: string;
  note: string;
}

export const EMPTY_CUSTOMER_FORM: CustomerFormValues = {
  kind: 'INDIVIDUAL',
  firstName: '',
  lastName: '',
  institutionName: '',
  taxId: '',
  phone: '',
  note: '',
};

export type CustomerFormField = Exclude<keyof CustomerFormValues, 'kind'>;
export type CustomerFormErrors = Partial<Record<CustomerFormField, string>>;

/** In field order, so focus can go to the first one that failed. */
export const CUSTOMER_FIELD_ORDER: readonly CustomerFormField[] = ['firstName', 'lastName', 'institutionName', 'taxId', 'phone', 'note'];

export const NAME_MAX = 121;
export const INSTITUTION_MAX = 160;
export const NOTE_MAX = 20_000;

export function validateCustomerForm(v: CustomerFormValues): CustomerFormErrors {
  const errors: CustomerFormErrors = {};
  if (v.kind === 'INDIVIDUAL') {
    if (collapseSpaces(v.firstName) === '') errors.firstName = 'Ad zorunludur.';
    if (collapseSpaces(v.lastName) === '') errors.lastName = 'Soyad zorunludur.';
    else if (fullNameOf(v.firstName, v.lastName).length > NAME_MAX) errors.lastName = 'Ad soyad en fazla 121 karakter olabilir.';
  } else {
    const name = collapseSpaces(v.institutionName);
    if (name === '') errors.institutionName = 'Kurum adı zorunludur.';
    else if (name.length > INSTITUTION_MAX) errors.institutionName = 'Kurum adı en fazla 160 karakter olabilir.';
    const tax = taxIdError(v.taxId);
    if (tax) errors.taxId = tax;
  }
  if (v.phone.trim() === '') errors.phone = 'Telefon numarası zorunludur.';
  else if (normalizePhone(v.phone) === null) errors.phone = 'Geçerli bir telefon numarası girin.';
  if (v.note.trim().length > NOTE_MAX) errors.note = 'Not en fazla 20.000 karakter olabilir.';
  return errors;
}

export function firstErrorField(errors: CustomerFormErrors): CustomerFormField | null {
  return CUSTOMER_FIELD_ORDER.find((f) => errors[f] !== undefined) ?? null;
}

/**
 * The body fields of a valid form. Create leaves out a blank note; an update always carries
 * it, so clearing the note in the form clears it on the record.
 */
export function customerBodyFields(v: CustomerFormValues, mode: 'create' | 'update'): Record<string, unknown> {
  const phone = normalizePhone(v.phone);
  const note = v.note.trim();
  const body: Record<string, unknown> =
    v.kind === 'INDIVIDUAL'
      ? { customerType: 'INDIVIDUAL', fullName: fullNameOf(v.firstName, v.lastName), phone }
      : { customerType: 'CORPORATE', institutionName: collapseSpaces(v.institutionName), taxIdentityNumber: cleanTaxId(v.taxId), phone };
  if (mode === 'update') body.note = note;
  else if (note !== '') body.note = note;
  return body;
}

/** The form as it opens for an existing customer. */
export function formFromCustomer(c: {
  customerType: string;
  displayName: string;
  fullName: string | null;
  institutionName: string | null;
  taxIdentityNumber?: string | null;
  phone: string | null;
  note?: string | null;
}): CustomerFormValues {
  const corporate = c.customerType === 'CORPORATE';
  const names = corporate ? { firstName: '', lastName: '' } : splitName(c.fullName ?? c.displayName);
  return {
    kind: corporate ? 'CORPORATE' : 'INDIVIDUAL',
    ...names,
    institutionName: corporate ? (c.institutionName ?? c.displayName) : '',
    taxId: corporate ? (c.taxIdentityNumber ?? '') : '',
    phone: phoneForForm(c.phone),
    note: c.note ?? '',
  };
}

/** "Add" from the search box: a number-like text becomes the phone, anything else the name. */
export function formFromSearch(text: string): CustomerFormValues {
  const t = text.trim();
  if (t === '') return EMPTY_CUSTOMER_FORM;
  if (/^[\d\s()+-]+$/.test(t)) return { ...EMPTY_CUSTOMER_FORM, phone: t };
  return { ...EMPTY_CUSTOMER_FORM, ...splitName(t) };
}

export function sameForm(a: CustomerFormValues, b: CustomerFormValues): boolean {
  return (Object.keys(a) as (keyof CustomerFormValues)[]).every((k) => a[k] === b[k]);
}

/** The duplicate check searches by the national part of the number, as the list matches it. */
export function duplicateSearchText(e164: string): string {
  return e164.slice(3);
}

// ---- search ---------------------------------------------------------------------------------

export const SEARCH_MAX = 200;

/** What the search box keeps of a typed text. */
export function cleanCustomerSearch(text: string): string {
  return replaceControls(text).slice(0, SEARCH_MAX);
}

/** Whether the list searched by `search` would show a customer with this name and phone. */
export function searchWouldFind(search: string, name: string, phone: string | null): boolean {
  const q = search.trim();
  if (q === '') return true;
  if (trLower(name).includes(trLower(q))) return true;
  const digits = q.replace(/\D/g, '');
  return digits !== '' && (phone ?? '').replace(/\D/g, '').includes(digits);
}

export function matchesLoosely(haystack: string, query: string): boolean {
  const q = searchForm(query);
  return q === '' || searchForm(haystack).includes(q);
}

// ---- table ----------------------------------------------------------------------------------

export type CustomerColumn = 'name' | 'phone' | 'vehicles' | 'lastService' | 'pending';
export interface CustomerSort {
  column: CustomerColumn;
  dir: 'asc' | 'desc';
}

export const DEFAULT_CUSTOMER_SORT: CustomerSort = { column: 'name', dir: 'asc' };
export const LIST_CAP = 100;

const SERVER_SORT: Partial<Record<CustomerColumn, string>> = { name: 'displayName', phone: 'phone', vehicles: 'vehicleCount' };

export function isServerSorted(c: CustomerColumn): boolean {
  return SERVER_SORT[c] !== undefined;
}

/** Name flips between its two directions; other columns go ascending, descending, default. */
export function nextCustomerSort(current: CustomerSort, column: CustomerColumn): CustomerSort {
  if (current.column !== column) return { column, dir: 'asc' };
  if (current.dir === 'asc') return { column, dir: 'desc' };
  return column === 'name' ? { column, dir: 'asc' } : DEFAULT_CUSTOMER_SORT;
}

/** Local sorts need the whole list on screen and are not offered in the archive. */
export function localSortAllowed(rowCount: number, archive: boolean): boolean {
  return rowCount < LIST_CAP && !archive;
}

export function effectiveCustomerSort(sort: CustomerSort, rowCount: number, archive: boolean): CustomerSort {
  if (isServerSorted(sort.column) || localSortAllowed(rowCount, archive)) return sort;
  return DEFAULT_CUSTOMER_SORT;
}

export function serverSortParams(sort: CustomerSort): { sortBy?: string; sortOrder?: string } {
  const by = SERVER_SORT[sort.column];
  return by ? { sortBy: by, sortOrder: sort.dir } : {};
}

export interface CustomerRow {
  id: string;
  name: string;
  kind: CustomerKind;
  phone: string | null;
  plates: string[];
  vehicleCount: number | null;
  lastServiceAt: string | null;
  pendingCents: number | null;
  note: string | null;
  deletedAt: string | null;
}

export function customerRow(c: {
  publicId: string;
  displayName: string;
  customerType: string;
  phone: string | null;
  note?: string | null;
  vehicles?: { plateNumber: string }[];
  activeVehicleCount?: number;
  lastServiceAt?: string | null;
  pendingPaymentCents?: number | null;
  archivedAt?: string | null;
  deletedAt?: string | null;
}): CustomerRow {
  return {
    id: c.publicId,
    name: c.displayName,
    kind: c.customerType === 'CORPORATE' ? 'CORPORATE' : 'INDIVIDUAL',
    phone: c.phone,
    plates: (c.vehicles ?? []).map((v) => v.plateNumber),
    vehicleCount: c.activeVehicleCount ?? (c.vehicles ? c.vehicles.length : null),
    lastServiceAt: c.lastServiceAt ?? null,
    pendingCents: c.pendingPaymentCents ?? null,
    note: c.note ?? null,
    deletedAt: c.archivedAt ?? c.deletedAt ?? null,
  };
}

function localKey(row: CustomerRow, column: CustomerColumn): number | null {
  if (column === 'lastService') {
    const t = row.lastServiceAt ? Date.parse(row.lastServiceAt) : NaN;
    return Number.isNaN(t) ? null : t;
  }
  if (column === 'pending') return row.pendingCents;
  return null;
}

/** Stable; rows without a value go last in either direction. Server-sorted columns stay as sent. */
export function sortCustomerRows(rows: CustomerRow[], sort: CustomerSort): CustomerRow[] {
  if (isServerSorted(sort.column)) return rows;
  const sign = sort.dir === 'asc' ? 1 : -1;
  return rows
    .map((row, i) => ({ row, i, key: localKey(row, sort.column) }))
    .sort((a, b) => {
      if (a.key === null || b.key === null) return a.key === b.key ? a.i - b.i : a.key === null ? 1 : -1;
      return (a.key - b.key) * sign || a.i - b.i;
    })
    .map((x) => x.row);
}

export function platesCell(plates: string[], archive: boolean, format: (p: string) => string): string {
  if (archive) return 'Arşivde';
  if (plates.length === 0) return 'Araç yok';
  const shown = plates.slice(0, 2).map(format).join(', ');
  return plates.length > 2 ? `${shown} +${plates.length - 2}` : shown;
}

export function listFooterText(count: number, archive: boolean): string {
  if (count >= LIST_CAP) return 'İlk 100 müşteri gösteriliyor. Diğerlerini bulmak için ad ya da telefonla arayın.';
  return archive ? `${count} arşivlenmiş müşteri` : `${count} müşteri`;
}

// ---- the account summary --------------------------------------------------------------------

export interface SummaryService {
  status: string;
  totalPriceCents?: number | null;
  paidAmountCents?: number | null;
  cancelledAt?: string | null;
  deletedAt?: string | null;
}

export interface AccountSummary {
  billedCents: number;
  paidCents: number;
  remainingCents: number;
  openCount: number;
  servicesCut: boolean;
  unpaidCut: boolean;
}

/** Billed and paid come from completed, live services; what remains from the unpaid rows. */
export function accountSummary(
  services: { items: SummaryService[]; total: number },
  unpaid: { remaining: number[]; total: number },
): AccountSummary {
  let billed = 0;
  let paid = 0;
  for (const s of services.items) {
    if (s.status !== 'COMPLETED' || s.cancelledAt || s.deletedAt) continue;
    billed += s.totalPriceCents ?? 0;
    paid += s.paidAmountCents ?? 0;
  }
  return {
    billedCents: billed,
    paidCents: paid,
    remainingCents: unpaid.remaining.reduce((a, b) => a + b, 0),
    openCount: unpaid.total,
    servicesCut: services.total > services.items.length,
    unpaidCut: unpaid.total > unpaid.remaining.length,
  };
}

/** Page offsets of the unpaid list: stop on an empty page, at the total, or after ten pages. */
export function nextUnpaidOffset(pages: { count: number; total: number }[], maxPages = 10): number | null {
  if (pages.length === 0) return 0;
  const last = pages[pages.length - 1]!;
  const read = pages.reduce((a, p) => a + p.count, 0);
  if (last.count === 0 || read >= last.total || pages.length >= maxPages) return null;
  return read;
}
