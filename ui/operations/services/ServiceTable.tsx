import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import { formatDay, formatDayTime } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { COLUMN_LABELS, isServerSorted, listTotals, type Column, type ListRow, type Sort } from './listModel';
import { PaymentTagView, StatusTag } from './StatusTags';

const MONEY_COLUMNS = new Set<Column>(['total', 'paid', 'remaining', 'profit']);

export interface ServiceTableProps {
  rows: ListRow[];
  columns: Column[];
  sort: Sort;
  allLoaded: boolean;
  stale: boolean;
  selectedId: string | null;
  totals: boolean;
  onSort: (c: Column) => void;
  onOpen: (id: string) => void;
}

export interface ServiceTableHandle {
  focusFirst(): void;
}

const money = (v: number | null) => formatCents(v);
const text = (t: string) => (t === '' ? '—' : t);

function Cell({ row, column }: { row: ListRow; column: Column }) {
  const cancelled = row.status === 'CANCELLED';
  switch (column) {
    case 'plate':
      return row.partJob ? (
        <td>
          <span className="strong">{text(row.plate)}</span>
          <span className="svc-tag tag-part">Parça işi</span>
        </td>
      ) : (
        <td className="svc-plate-cell">{formatPlate(row.plate)}</td>
      );
    case 'number':
      return <td className="mono svc-number">{row.number}</td>;
    case 'customer':
      return <td>{text(row.customer)}</td>;
    case 'title':
      return <td className="svc-title-cell">{text(row.title)}</td>;
    case 'status':
      return (
        <td>
          <StatusTag status={row.status} />
        </td>
      );
    case 'payment':
      return <td>{cancelled ? '—' : <PaymentTagView tag={row.payment} />}</td>;
    case 'remaining':
      return <td className={`num ${(row.remaining ?? 0) > 0 ? 'svc-due' : ''}`}>{money(row.remaining)}</td>;
    case 'total':
    case 'paid':
    case 'profit':
      return <td className="num">{money(row[column])}</td>;
    case 'opened':
      return <td className="svc-opened">{row.openedDayOnly ? formatDay(row.opened) : formatDayTime(row.opened)}</td>;
  }
}

/** Rows take one tab stop; arrows, Home and End move, Enter opens. */
export const ServiceTable = forwardRef<ServiceTableHandle, ServiceTableProps>(function ServiceTable(p, ref) {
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

  const sum = p.totals ? listTotals(p.rows) : null;
  const tabStop = Math.min(cursor, p.rows.length - 1);
  return (
    <table className={`table svc-table ${p.stale ? 'is-stale' : ''}`} aria-busy={p.stale}>
      <thead>
        <tr>
          {p.columns.map((c) => {
            const sortable = isServerSorted(c) || p.allLoaded;
            const active = p.sort.column === c;
            const label = COLUMN_LABELS[c];
            return (
              <th key={c} className={MONEY_COLUMNS.has(c) ? 'num' : undefined} aria-sort={active ? (p.sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
                {sortable ? (
                  <button type="button" className={`svc-sort ${active ? 'is-active' : ''}`} onClick={() => p.onSort(c)}>
                    {label}
                    <span className="svc-sort-mark" aria-hidden="true">
                      {active ? (p.sort.dir === 'asc' ? '▲' : '▼') : ''}
                    </span>
                  </button>
                ) : (
                  label
                )}
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody ref={body}>
        {p.rows.map((row, i) => (
          <tr
            key={row.id}
            data-row={row.id}
            tabIndex={i === tabStop ? 0 : -1}
            className={`svc-row ${row.id === p.selectedId ? 'is-selected' : ''} ${row.status === 'CANCELLED' ? 'is-cancelled' : ''}`}
            aria-selected={row.id === p.selectedId}
            onClick={() => {
              setCursor(i);
              p.onOpen(row.id);
            }}
            onKeyDown={(e) => onKeyDown(e, i, row.id)}
          >
            {p.columns.map((c) => (
              <Cell key={c} row={row} column={c} />
            ))}
          </tr>
        ))}
      </tbody>
      {sum && (
        <tfoot>
          <tr className="svc-totals">
            {p.columns.map((c, i) => {
              if (i === 0) return <td key={c} className="svc-plate-cell">Toplam</td>;
              if (c === 'number' || (i === 1 && c === 'customer')) return <td key={c}>{`${sum.count} servis`}</td>;
              if (c === 'title') return <td key={c} className="svc-muted">iptaller hariç</td>;
              if (MONEY_COLUMNS.has(c)) return <td key={c} className="num svc-sum-cell">{money(sum[c as 'total'])}</td>;
              return <td key={c} />;
            })}
          </tr>
        </tfoot>
      )}
    </table>
  );
});

export function PlaceholderRows({ columns }: { columns: number }) {
  return (
    <table className="table svc-table" aria-busy="true" aria-label="Servisler yükleniyor">
      <tbody>
        {Array.from({ length: 8 }, (_, i) => (
          <tr key={i} className="svc-placeholder">
            {Array.from({ length: columns }, (_, j) => (
              <td key={j}>
                <span className="svc-bone" />
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
