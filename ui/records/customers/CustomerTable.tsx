import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import { formatDay } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { CopyButton } from '../../foundation/ui/CopyButton';
import { avatarInitials, displayPhone, isServerSorted, platesCell, type CustomerColumn, type CustomerRow, type CustomerSort } from './rules';

const LABELS: Record<CustomerColumn, string> = {
  name: 'Müşteri',
  phone: 'Telefon',
  vehicles: 'Araçlar',
  lastService: 'Son servis',
  pending: 'Bekleyen ödeme',
};

export interface CustomerTableProps {
  rows: CustomerRow[];
  narrow: boolean;
  money: boolean;
  archive: boolean;
  localSort: boolean;
  sort: CustomerSort;
  stale: boolean;
  selectedId: string | null;
  total: { cents: number; count: number } | null;
  onSort: (c: CustomerColumn) => void;
  onOpen: (id: string) => void;
}

export interface TableHandle {
  focusFirst(): void;
}

export function Avatar({ name }: { name: string }) {
  return (
    <span className="rec-avatar" aria-hidden="true">
      {avatarInitials(name)}
    </span>
  );
}

/** Rows take one tab stop; arrows, Home and End move between them, Enter opens one. */
export const CustomerTable = forwardRef<TableHandle, CustomerTableProps>(function CustomerTable(p, ref) {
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

  const columns: (CustomerColumn | 'note')[] = p.narrow ? ['name', 'phone', 'vehicles'] : ['name', 'phone', 'vehicles', 'lastService', ...(p.money ? (['pending'] as const) : []), 'note'];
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

  const cell = (row: CustomerRow, c: CustomerColumn | 'note') => {
    switch (c) {
      case 'name':
        return (
          <td key={c}>
            <span className="rec-name">
              <Avatar name={row.name} />
              <span className="strong">{row.name}</span>
              {row.kind === 'CORPORATE' && <span className="badge">Kurumsal</span>}
            </span>
          </td>
        );
      case 'phone':
        return (
          <td key={c} className="rec-nowrap">
            {displayPhone(row.phone)}
            {row.phone && <CopyButton text={displayPhone(row.phone)} label="Telefon" />}
          </td>
        );
      case 'vehicles':
        return (
          <td key={c}>
            <span className="rec-plates">{platesCell(row.plates, p.archive, formatPlate)}</span>
            {!p.archive && row.vehicleCount !== null && row.vehicleCount > row.plates.length && <span className="muted">{` (${row.vehicleCount})`}</span>}
          </td>
        );
      case 'lastService':
        return <td key={c}>{formatDay(row.lastServiceAt)}</td>;
      case 'pending':
        return (
          <td key={c} className={`num ${(row.pendingCents ?? 0) > 0 ? 'rec-due' : ''}`}>
            {p.archive || !row.pendingCents ? '—' : formatCents(row.pendingCents)}
          </td>
        );
      case 'note':
        return (
          <td key={c} className="rec-note-cell">
            {p.archive ? (row.deletedAt ? `${formatDay(row.deletedAt)} tarihinde silindi` : '—') : row.note || '—'}
          </td>
        );
    }
  };

  return (
    <table className={`table rec-table ${p.stale ? 'is-stale' : ''}`} aria-busy={p.stale} aria-label="Müşteriler">
      <thead>
        <tr>
          {columns.map((c) => {
            if (c === 'note') return <th key={c}>Not</th>;
            const sortable = isServerSorted(c) || p.localSort;
            const active = p.sort.column === c;
            return (
              <th key={c} className={c === 'pending' ? 'num' : undefined} aria-sort={active ? (p.sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
                {sortable ? (
                  <button type="button" className={`rec-sort ${active ? 'is-active' : ''}`} onClick={() => p.onSort(c)}>
                    {LABELS[c]}
                    <span aria-hidden="true">{active ? (p.sort.dir === 'asc' ? ' ▲' : ' ▼') : ''}</span>
                  </button>
                ) : (
                  LABELS[c]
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
            className={`rec-row ${row.id === p.selectedId ? 'is-selected' : ''}`}
            aria-selected={row.id === p.selectedId}
            onClick={() => {
              setCursor(i);
              p.onOpen(row.id);
            }}
            onKeyDown={(e) => onKeyDown(e, i, row.id)}
          >
            {columns.map((c) => cell(row, c))}
          </tr>
        ))}
      </tbody>
      {p.total && !p.narrow && (
        <tfoot>
          <tr className="rec-totals">
            {columns.map((c) => (
              <td key={c} className={c === 'pending' ? 'num strong' : undefined}>
                {c === 'name' ? 'Toplam' : c === 'pending' ? formatCents(p.total!.cents) : c === 'phone' ? `${p.total!.count} müşteride` : ''}
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
});

export function PlaceholderRows({ columns, label }: { columns: number; label: string }) {
  return (
    <table className="table rec-table" aria-busy="true" aria-label={label}>
      <tbody>
        {Array.from({ length: 8 }, (_, i) => (
          <tr key={i} className="rec-placeholder">
            {Array.from({ length: columns }, (_, j) => (
              <td key={j}>
                <span className="rec-bone" />
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
