// How the desk writes its figures; the figures themselves come from the service.
import { istanbulDay } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import type { CardDetail, CardRow } from './api';
import { roundMicroCents, STATUS_LABEL, type StockStatus } from './quantity';

export const DASH = '—';

export function money(cents: number | null | undefined): string {
  return typeof cents === 'number' ? formatCents(cents) : DASH;
}

/** An integer text of kuruş (a shop's total can pass 2^53; shown through BigInt). */
export function moneyText(text: string | null | undefined): string {
  if (typeof text !== 'string' || !/^-?\d+$/.test(text)) return DASH;
  const v = BigInt(text);
  const neg = v < 0n;
  const abs = neg ? -v : v;
  const lira = (abs / 100n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${neg ? '-' : ''}${lira},${(abs % 100n).toString().padStart(2, '0')}₺`;
}

export function microMoney(text: string | null | undefined): string {
  return money(roundMicroCents(text));
}

export function statusLabel(row: Pick<CardRow, 'status' | 'isActive'>): string {
  return STATUS_LABEL[row.status as StockStatus];
}

const MONTHS = ['Oca', 'Şub', 'Mar', 'Nis', 'May', 'Haz', 'Tem', 'Ağu', 'Eyl', 'Eki', 'Kas', 'Ara'];

/** "03 Kas 2026" from a calendar day. */
export function shortDay(day: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day ?? '');
  if (!m) return DASH;
  return `${m[3]} ${MONTHS[Number(m[2]) - 1]} ${m[1]}`;
}

const LONG_MONTHS = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'];

/** "02 Kasım 2026": the Istanbul day of a moment, as the card's last edit shows it. */
export function longDay(iso: string | null | undefined): string {
  const t = Date.parse(iso ?? '');
  if (Number.isNaN(t)) return DASH;
  const [y, m, d] = istanbulDay(new Date(t)).split('-');
  return `${d} ${LONG_MONTHS[Number(m) - 1]} ${y}`;
}

export const CATEGORY_LABEL: Record<string, string> = { IN: 'Giriş', OUT: 'Çıkış', COUNT: 'Sayım' };

export function documentText(d: { kind: string | null; reference: string | null }): string {
  if (d.reference) return d.reference;
  return d.kind === 'ADJUSTMENT' ? 'Düzeltme' : DASH;
}

/** A card as a list row, for documents opened from its panel or made on the way. */
export function rowOf(c: CardDetail): CardRow {
  return {
    publicId: c.publicId,
    name: c.name,
    brand: c.brand,
    stockCode: c.stockCode,
    shortCode: c.shortCode,
    unit: c.unit,
    packageQuantity: c.packageQuantity,
    onHandQuantity: c.quantities.onHand,
    status: c.status,
    isActive: c.isActive,
    defaultSaleUnitCents: c.defaultSaleUnitCents,
    defaultVatRateBps: c.defaultVatRateBps,
    defaultPriceIncludesVat: c.defaultPriceIncludesVat,
    imageUrl: c.imageUrl,
  };
}
