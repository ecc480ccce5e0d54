import { forwardRef, useImperativeHandle, useRef } from 'react';
import type { CardRow } from './api';
import { DASH, microMoney, money, moneyText, statusLabel } from './display';
import { formatMargin, formatQuantity, formatVatRate, milliOf } from './quantity';

export type Layout = 'narrow' | 'finance' | 'plain';
export type SortKey = 'name' | 'brand' | 'status';
export interface Sort {
  by: SortKey | null;
  order: 'asc' | 'desc';
}

export interface CardTableHandle {
  move(step: 1 | -1): void;
}

interface Props {
  rows: CardRow[];
  layout: Layout;
  sort: Sort;
  stale: boolean;
  selectedId: string | null;
  totals: { count: number; unknown: number; cents: bigint } | null;
  onSort(key: SortKey): void;
  onOpen(id: string): void;
}

const SORT_WORD = { asc: 'ascending', desc: 'descending' } as const;

export const CardTable = forwardRef<CardTableHandle, Props>(function CardTable(p, ref) {
  const body = useRef<HTMLTableSectionElement>(null);
  useImperativeHandle(ref, () => ({
    move(step) {
      const at = p.rows.findIndex((r) => r.publicId === p.selectedId);
      const next = p.rows[Math.max(0, Math.min(p.rows.length - 1, at < 0 ? 0 : at + step))];
      if (next) p.onOpen(next.publicId);
    },
  }));
  const finance = p.layout === 'finance';
  const narrow = p.layout === 'narrow';
  const header = (key: SortKey, label: string) => (
    <th aria-sort={p.sort.by === key ? SORT_WORD[p.sort.order] : 'none'}>
      <button type="button" className="stk-sort" onClick={() => p.onSort(key)}>
        {label}
      </button>
    </th>
  );
  return (
    <table className={`stk-table ${p.stale ? 'is-stale' : ''}`} aria-busy={p.stale}>
      <thead>
        <tr>
          <th>Stok kodu</th>
          {header('name', 'Parça adı')}
          {!narrow && header('brand', 'Marka')}
          <th className="num">Stok</th>
          {finance && <th className="num">Ort. maliyet</th>}
          {!narrow && <th className="num">Satış fiyatı</th>}
          {finance && <th className="num">Marj</th>}
          {!narrow && <th className="num">KDV</th>}
          {finance && <th className="num">Stok değeri</th>}
          {header('status', 'Durum')}
        </tr>
      </thead>
      <tbody ref={body}>
        {p.rows.map((r) => {
          const deficit = (milliOf(r.onHandQuantity) ?? 0) < 0;
          return (
            <tr key={r.publicId} data-row className={r.publicId === p.selectedId ? 'is-selected' : ''} onClick={() => p.onOpen(r.publicId)}>
              <td>{r.shortCode ?? DASH}</td>
              <td>
                <button type="button" className="stk-link" onClick={(e) => (e.stopPropagation(), p.onOpen(r.publicId))} aria-current={r.publicId === p.selectedId}>
                  {r.name}
                </button>
                {!r.isActive && <span className="stk-tag">Pasif</span>}
              </td>
              {!narrow && <td>{r.brand || DASH}</td>}
              <td className={`num ${deficit ? 'stk-deficit' : ''}`}>{formatQuantity(r.onHandQuantity, r.unit)}</td>
              {finance && <td className="num">{microMoney(r.cost?.averageUnitCostCents)}</td>}
              {!narrow && <td className="num">{money(r.defaultSaleUnitCents)}</td>}
              {finance && <td className="num">{formatMargin(r.cost?.grossProfitBps)}</td>}
              {!narrow && <td className="num">{formatVatRate(r.defaultVatRateBps)}</td>}
              {finance && <td className="num">{moneyText(r.cost?.stockValueCents)}</td>}
              <td>
                <span className={`stk-badge stk-${r.status.toLowerCase()}`}>{statusLabel(r)}</span>
              </td>
            </tr>
          );
        })}
      </tbody>
      {finance && p.totals && (
        <tfoot>
          <tr>
            <td colSpan={2}>Toplam</td>
            <td colSpan={6}>
              {p.totals.count} parça{p.totals.unknown > 0 ? ` · ${p.totals.unknown} parçanın maliyeti bilinmiyor` : ''}
            </td>
            <td className="num">{moneyText(p.totals.cents.toString())}</td>
            <td />
          </tr>
        </tfoot>
      )}
    </table>
  );
});
