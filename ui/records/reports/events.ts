import { asKurus, formatMoney } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { trLower } from '../../foundation/format/text';

export type EventKind =
  | 'SERVICE_STARTED'
  | 'SERVICE_COMPLETED'
  | 'PAYMENT'
  | 'PAYMENT_CORRECTION'
  | 'QUOTE_CREATED'
  | 'CUSTOMER_CREATED'
  | 'VEHICLE_CREATED'
  | 'CUSTOMER_ASSIGNED'
  | 'BASIC_EXPENSE'
  | 'EQUIPMENT_EXPENSE';

export interface ReportEvent {
  id: string;
  kind: EventKind;
  occurredAt: string;
  title: string;
  subtitle: string | null;
  amountCents: number | null;
  actorName: string | null;
  customerName: string | null;
  customerPublicId: string | null;
  plateNumber: string | null;
  servicePublicId: string | null;
  quotePublicId: string | null;
  vehiclePublicId?: string | null;
  expensePublicId?: string | null;
  expenseName?: string | null;
  expenseCategory?: string | null;
  equipmentSubcategory?: string | null;
  paymentMethod?: string | null;
}

export type EventFilter = 'all' | 'customer' | 'expense' | 'payment' | 'quote' | 'service';

export const FILTERS: [EventFilter, string][] = [
  ['all', 'Tümü'],
  ['customer', 'Müşteri'],
  ['expense', 'Gider'],
  ['payment', 'Tahsilat'],
  ['quote', 'Teklif'],
  ['service', 'Servis'],
];

export function groupOf(kind: EventKind): Exclude<EventFilter, 'all'> {
  switch (kind) {
    case 'CUSTOMER_CREATED':
    case 'CUSTOMER_ASSIGNED':
    case 'VEHICLE_CREATED':
      return 'customer';
    case 'BASIC_EXPENSE':
    case 'EQUIPMENT_EXPENSE':
      return 'expense';
    case 'PAYMENT':
    case 'PAYMENT_CORRECTION':
      return 'payment';
    case 'QUOTE_CREATED':
      return 'quote';
    default:
      return 'service';
  }
}

export const PAYMENT_LABELS: Record<string, string> = { CASH: 'Nakit', CARD: 'Kredi Kartı', TRANSFER: 'IBAN', OTHER: 'Belirtilmemiş' };
export const EXPENSE_PAYMENT_LABELS: Record<string, string> = { CASH: 'Nakit', CARD: 'Kredi Kartı', TRANSFER: 'Havale/EFT', OTHER: 'Diğer' };
export const EXPENSE_CATEGORIES: Record<string, string> = { FUEL: 'Yakıt', MARKET: 'Market', RESTAURANT_CAFE: 'Restoran ve Kafe', STATIONERY: 'Kırtasiye', TAXI: 'Taksi' };
export const EQUIPMENT_SUBCATEGORIES: Record<string, string> = {
  HAND_TOOLS: 'El Aletleri ve Ekipman',
  MACHINERY: 'Makine ve Cihaz',
  OFFICE_TECHNOLOGY: 'Ofis ve Teknoloji',
  RENOVATION: 'Tadilat ve İyileştirme',
};

const DELETED = ['Silinmiş servis', 'Silinmiş servis · düzeltme'];
const norm = (s: string) => trLower(s.trim());
const money = (c: number | null) => (c === null ? '' : formatMoney(asKurus(c)!));

/** Pieces joined by " • ": empty, repeated and title-equal parts dropped (each piece may hold several). */
export function joinDetail(title: string, pieces: readonly (string | null | undefined)[]): string {
  const seen = new Set<string>([norm(title)]);
  const out: string[] = [];
  for (const piece of pieces) {
    for (const part of (piece ?? '').split(' • ')) {
      const key = norm(part);
      if (key === '' || seen.has(key)) continue;
      seen.add(key);
      out.push(part.trim());
    }
  }
  return out.join(' • ');
}

/** The actor, unless it is empty or already named (ignoring case) in the title, subtitle or customer. */
export function actorPiece(e: ReportEvent): string | null {
  const actor = e.actorName?.trim() ?? '';
  if (actor === '') return null;
  const a = norm(actor);
  return [e.title, e.subtitle, e.customerName].some((t) => t && norm(t).includes(a)) ? null : actor;
}

export function describeEvent(e: ReportEvent): { title: string; detail: string } {
  const actor = actorPiece(e);
  const plate = e.plateNumber ? formatPlate(e.plateNumber) : null;
  let title: string;
  let pieces: (string | null | undefined)[];
  switch (e.kind) {
    case 'SERVICE_STARTED':
    case 'SERVICE_COMPLETED':
      title = plate ?? (e.kind === 'SERVICE_STARTED' ? 'Servis başlatıldı' : 'Servis tamamlandı');
      pieces = [plate ? e.title : null, e.subtitle, e.kind === 'SERVICE_COMPLETED' ? actor : null];
      break;
    case 'PAYMENT':
    case 'PAYMENT_CORRECTION': {
      const deleted = DELETED.includes(e.title);
      title = deleted ? e.title : e.kind === 'PAYMENT' ? `${money(e.amountCents)} tahsil edildi` : `${money(e.amountCents)} ödeme düzeltmesi`;
      pieces = [deleted ? money(e.amountCents) : null, e.paymentMethod ? (PAYMENT_LABELS[e.paymentMethod] ?? null) : null, e.subtitle, actor];
      break;
    }
    case 'QUOTE_CREATED':
      title = e.title || 'Teklif oluşturuldu';
      pieces = [e.subtitle, actor];
      break;
    case 'CUSTOMER_CREATED':
      title = e.title;
      pieces = [e.customerName];
      break;
    case 'VEHICLE_CREATED':
      title = e.title;
      pieces = [plate, e.customerName];
      break;
    case 'CUSTOMER_ASSIGNED':
      title = e.title;
      pieces = [e.customerName, plate];
      break;
    case 'EQUIPMENT_EXPENSE':
      title = 'İşletme Ekipmanı ve Diğer Giderler';
      pieces = [e.equipmentSubcategory ? EQUIPMENT_SUBCATEGORIES[e.equipmentSubcategory] : null, e.expenseName, money(e.amountCents)];
      break;
    case 'BASIC_EXPENSE':
      title = 'Temel Gider';
      pieces = [
        e.expenseCategory ? EXPENSE_CATEGORIES[e.expenseCategory] : null,
        money(e.amountCents),
        e.paymentMethod ? (EXPENSE_PAYMENT_LABELS[e.paymentMethod] ?? 'Belirtilmemiş') : 'Belirtilmemiş',
        actor,
      ];
      break;
  }
  return { title, detail: joinDetail(title, pieces) };
}

export type EventTarget = { screen: 'services' | 'quotes' | 'vehicles' | 'finance' | 'customers'; id: string } | null;

/** The record behind an event, in order of preference; none means no open button. */
export function eventTarget(e: ReportEvent): EventTarget {
  if (e.servicePublicId) return { screen: 'services', id: e.servicePublicId };
  if (e.quotePublicId) return { screen: 'quotes', id: e.quotePublicId };
  if ((e.kind === 'VEHICLE_CREATED' || e.kind === 'CUSTOMER_ASSIGNED') && e.vehiclePublicId) return { screen: 'vehicles', id: e.vehiclePublicId };
  if ((e.kind === 'BASIC_EXPENSE' || e.kind === 'EQUIPMENT_EXPENSE') && e.expensePublicId) return { screen: 'finance', id: e.expensePublicId };
  if (e.customerPublicId) return { screen: 'customers', id: e.customerPublicId };
  return null;
}
