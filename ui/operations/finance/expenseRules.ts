import { isCalendarDay } from '../../foundation/format/dates';
import { formatMoney, kurus, parseMoneyInput } from '../../foundation/format/money';
import type { BASIC_CATEGORIES, BasicCreateBody, EQUIPMENT_SUBCATEGORIES, EquipmentCreateBody, EXPENSE_METHODS } from './api';
import { containedVat } from './rules';

export const CATEGORY_LABELS: Record<(typeof BASIC_CATEGORIES)[number], string> = {
  FUEL: 'Yakıt',
  MARKET: 'Market',
  RESTAURANT_CAFE: 'Restoran ve Kafe',
  STATIONERY: 'Kırtasiye',
  TAXI: 'Taksi',
};
export const SUBCATEGORY_LABELS: Record<(typeof EQUIPMENT_SUBCATEGORIES)[number], string> = {
  HAND_TOOLS: 'El Aletleri ve Ekipman',
  MACHINERY: 'Makine ve Cihaz',
  OFFICE_TECHNOLOGY: 'Ofis ve Teknoloji',
  RENOVATION: 'Tadilat ve İyileştirme',
};
export const EXPENSE_METHOD_LABELS: Record<(typeof EXPENSE_METHODS)[number], string> = { CASH: 'Nakit', CARD: 'Kredi Kartı', TRANSFER: 'IBAN', OTHER: 'Diğer' };
export const VAT_LABELS: [100 | 1000 | 2000 | null, string][] = [
  [null, 'Yok'],
  [100, '%1'],
  [1000, '%10'],
  [2000, '%20'],
];

export const MAX_EXPENSE = 100_000_000;

export interface ExpenseValues {
  family: 'BASIC' | 'EQUIPMENT';
  category: string;
  name: string;
  day: string;
  quantityMode: boolean;
  quantity: string;
  unitPrice: string;
  amount: string;
  method: string;
  vendor: string;
  workArea: string;
  brandModel: string;
  serial: string;
  warranty: string;
  description: string;
  vat: 100 | 1000 | 2000 | null;
  /** Whether the user touched the VAT choice (an edit sends the rate only then). */
  vatChanged: boolean;
}

export const EMPTY_EXPENSE = (family: 'BASIC' | 'EQUIPMENT', today: string): ExpenseValues => ({
  family,
  category: '',
  name: '',
  day: today,
  quantityMode: false,
  quantity: '',
  unitPrice: '',
  amount: '',
  method: '',
  vendor: '',
  workArea: '',
  brandModel: '',
  serial: '',
  warranty: '',
  description: '',
  vat: null,
  vatChanged: false,
});

type Errors = Partial<Record<keyof ExpenseValues, string>>;

function moneyError(text: string, word: string): string | null {
  const r = parseMoneyInput(text);
  if (!r.ok) return 'Geçerli bir tutar girin. Kuruş için virgül kullanın: 1500,50';
  if (r.value === null || r.value < 1) return `${word} 0’dan büyük olmalıdır.`;
  if (r.value > MAX_EXPENSE) return `${word} çok yüksek.`;
  return null;
}

const cents = (text: string) => {
  const r = parseMoneyInput(text);
  return r.ok && r.value !== null ? r.value : null;
};

/** The gross the form will send, or null while it cannot be known. */
export function grossOf(v: ExpenseValues): number | null {
  if (v.family === 'EQUIPMENT' && v.quantityMode) {
    const q = /^\d{1,7}$/.test(v.quantity.trim()) ? Number(v.quantity.trim()) : null;
    const u = cents(v.unitPrice);
    return q !== null && u !== null ? q * u : null;
  }
  return cents(v.amount);
}

export function vatHint(v: ExpenseValues): string {
  const gross = grossOf(v);
  if (v.vat && gross !== null && gross > 0) {
    const vat = containedVat(gross, v.vat);
    return `Tutar KDV dahildir. KDV tutarı: ${formatMoney(kurus(vat))} · KDV hariç: ${formatMoney(kurus(gross - vat))}`;
  }
  return 'İsteğe bağlı. Tutar KDV dahil yazılır; oran seçilirse KDV ayrıca gösterilir.';
}

export function expenseErrors(v: ExpenseValues, today: string): Errors {
  const e: Errors = {};
  const tooLong = (field: keyof ExpenseValues, max: number, text: string) => {
    if (String(v[field]).trim().length > max) e[field] = text;
  };
  if (!v.category) e.category = 'Kategori seçin.';
  if (!v.method) e.method = 'Ödeme yöntemi seçin.';
  if (v.family === 'BASIC') {
    const m = moneyError(v.amount, 'Tutar');
    if (m) e.amount = m;
    tooLong('description', 200, 'Açıklama en fazla 200 karakter olabilir.');
    return e;
  }
  if (!v.name.trim()) e.name = 'Gider adı girin.';
  else tooLong('name', 120, 'Gider adı çok uzun.');
  if (!v.day) e.day = 'Tarih seçin.';
  else if (!isCalendarDay(v.day) || v.day < '2000-01-01') e.day = 'Tarih geçersiz.';
  else if (v.day > today) e.day = 'İleri tarih seçilemez.';
  if (v.quantityMode) {
    const q = v.quantity.trim();
    if (!/^\d{1,7}$/.test(q) || Number(q) < 1) e.quantity = 'Adet 1 veya daha büyük bir tam sayı olmalıdır.';
    else if (Number(q) > 100_000) e.quantity = 'Adet en fazla 100.000 olabilir.';
    const u = moneyError(v.unitPrice, 'Birim fiyat');
    if (u) e.unitPrice = u;
    const gross = grossOf(v);
    if (!e.quantity && !e.unitPrice && gross !== null && gross > MAX_EXPENSE) e.amount = 'Hesaplanan tutar çok yüksek.';
  } else {
    const m = moneyError(v.amount, 'Tutar');
    if (m) e.amount = m;
  }
  tooLong('vendor', 120, 'Satıcı en fazla 120 karakter olabilir.');
  tooLong('description', 400, 'Açıklama en fazla 400 karakter olabilir.');
  if (v.category === 'RENOVATION') tooLong('workArea', 120, 'Yapılan alan en fazla 120 karakter olabilir.');
  else {
    tooLong('brandModel', 120, 'Marka / model en fazla 120 karakter olabilir.');
    tooLong('serial', 120, 'Seri numarası en fazla 120 karakter olabilir.');
    if (v.warranty && (!isCalendarDay(v.warranty) || v.warranty < '2000-01-01' || v.warranty > '2100-12-31')) e.warranty = 'Garanti bitişi geçersiz.';
  }
  return e;
}

const opt = (text: string) => (text.trim() === '' ? undefined : text.trim());

type BasicFields = Omit<BasicCreateBody, 'clientRequestId'>;
type EquipmentFields = Omit<EquipmentCreateBody, 'clientRequestId'>;

/** The body's fields; empty optional texts are left out, and the rate only when it should go. */
export function expenseFields(v: ExpenseValues, editing: boolean, attachmentId?: string): BasicFields | EquipmentFields {
  const sendVat = editing ? v.vatChanged : v.vat !== null;
  const vat = sendVat ? { vatRateBps: (v.vat ?? 0) as 0 | 100 | 1000 | 2000 } : {};
  const doc = attachmentId ? { attachmentId } : {};
  if (v.family === 'BASIC') {
    return { amountCents: cents(v.amount)!, category: v.category as BasicFields['category'], paymentMethod: v.method as BasicFields['paymentMethod'], description: opt(v.description), ...vat, ...doc };
  }
  const renovation = v.category === 'RENOVATION';
  const amounts = v.quantityMode
    ? { entryMode: 'QUANTITY_UNIT_PRICE' as const, quantity: Number(v.quantity.trim()), unitPriceCents: cents(v.unitPrice)! }
    : { entryMode: 'DIRECT_TOTAL' as const, amountCents: cents(v.amount)! };
  const body: EquipmentFields = {
    subcategory: v.category as EquipmentFields['subcategory'],
    name: v.name.trim(),
    occurredOn: v.day,
    paymentMethod: v.method as EquipmentFields['paymentMethod'],
    ...amounts,
    vendor: opt(v.vendor),
    description: opt(v.description),
    ...(renovation ? { workArea: opt(v.workArea) } : { brandModel: opt(v.brandModel), serialNumber: opt(v.serial), warrantyEndsOn: opt(v.warranty) }),
    ...vat,
    ...doc,
  };
  return Object.fromEntries(Object.entries(body).filter(([, x]) => x !== undefined)) as EquipmentFields;
}
