import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import type { QuoteView, Sort, SortKey } from './quoteRules';
import { QuoteStatusTag } from './QuoteStatusTag';

const LABELS: Record<SortKey, string> = {
  number: 'Teklif no',
  plate: 'Plaka',
  customer: 'Müşteri',
  vehicle: 'Araç',
  subject: 'Konu',
  status: 'Durum',
  date: 'Tarih',
  validity: 'Geçerlilik',
  total: 'Tutar',
};
export const WIDE_COLUMNS: SortKey[] = ['number', 'plate', 'customer', 'vehicle', 'subject', 'status', 'date', 'validity', 'total'];
export const NARROW_COLUMNS: SortKey[] = ['number', 'plate', 'customer', 'status', 'total'];

export interface QuoteTableHandle {
  focusFirst(): void;
}

interface Props {
  rows: QuoteView[];
  columns: SortKey[];
  sort: Sort;
  stale: boolean;
  selectedId: string | null;
  onSort: (k: SortKey) => void;
  onOpen: (id: string) => void;
}

const dash = (t: string | null) => (t ? t : '—');

function Cell({ v, k }: { v: QuoteView; k: SortKey }) {
  switch (k) {
    case 'number':
      return <td className="mono">{v.number}</td>;
    case 'plate':
      return <td className="svc-plate-cell">{v.plate ? formatPlate(v.plate) : '—'}</td>;
    case 'customer':
      return <td className={v.realCustomer ? '' : 'svc-muted'}>{v.customer}</td>;
    case 'vehicle':
      return <td className={v.realVehicle ? '' : 'svc-muted'}>{dash(v.vehicle)}</td>;
    case 'subject':
      return <td className="svc-title-cell">{dash(v.subject)}</td>;
    case 'status':
      return (
        <td>
          <QuoteStatusTag status={v.status} label={v.statusLabel} />
        </td>
      );
    case 'date':
      return <td>{v.day}</td>;
    case 'validity':
      return <td>{dash(v.validity)}</td>;
    case 'total':
      return <td className="num">{v.total === null ? '—' : formatMoney(asKurus(v.total) ?? asKurus(0)!)}</td>;
  }
}

/** Rows take one tab stop; arrows, Home and End move, Enter opens. */
export const QuoteTable = forwardRef<QuoteTableHandle, Props>(function QuoteTable(p, ref) {
  const body = useRef<HTMLTableSectionElement>(null);
  const [cursor, setCursor] = useState(0);
  const focusRow = (i: number) => {
    const rows = body.current?.querySelectorAll<HTMLTableRowElement>('tr[data-row]');
    if (!rows || rows.length === 0) return;
    const at = Math.max(0, Math.min(rows.length - 1, i));
    setCursor(at);
    rows[at]!.focus();
  };
  useImperativeHandle(ref, () => ({ focusFirst: () => focusRow(0) }));

  const onKeyDown = (e: React.KeyboardEvent, i: number, id: string) => {
    const moves: Record<string, number> = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: p.rows.length - 1 };
    if (e.key in moves) {
      e.preventDefault();
      focusRow(moves[e.key]!);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      p.onOpen(id);
    }
  };
  const tabStop = Math.min(cursor, p.rows.length - 1);
  return (
    <table className={`table svc-table ${p.stale ? 'is-stale' : ''}`} aria-busy={p.stale} aria-label="Teklifler">
      <thead>
        <tr>
          {p.columns.map((k) => {
            const active = p.sort.key === k;
            return (
              <th key={k} className={k === 'total' ? 'num' : undefined} aria-sort={active ? (p.sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
                <button type="button" className={`svc-sort ${active ? 'is-active' : ''}`} onClick={() => p.onSort(k)}>
                  {LABELS[k]}
                  <span className="svc-sort-mark" aria-hidden="true">
                    {active ? (p.sort.dir === 'asc' ? '▲' : '▼') : ''}
                  </span>
                </button>
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody ref={body}>
        {p.rows.map((v, i) => (
          <tr
            key={v.id}
            data-row={v.id}
            tabIndex={i === tabStop ? 0 : -1}
            className={v.id === p.selectedId ? 'is-selected' : undefined}
            aria-selected={v.id === p.selectedId}
            onClick={() => p.onOpen(v.id)}
            onKeyDown={(e) => onKeyDown(e, i, v.id)}
          >
            {p.columns.map((k) => (
              <Cell key={k} v={v} k={k} />
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
});
