import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import { formatDay } from '../../foundation/format/dates';
import type { Vehicle } from './api';
import { PlateBadge } from './PlateBadge';
import { kmText, ownerName, vehicleTitle, type VehicleColumn, type VehicleSort } from './rules';

type Column = VehicleColumn | 'lastService';
const LABELS: Record<Column, string> = { plate: 'Plaka', brand: 'Marka / Model', year: 'Yıl', km: 'Km', owner: 'Müşteri', lastService: 'Son servis', vin: 'Şasi no' };

export interface VehicleTableProps {
  rows: Vehicle[];
  narrow: boolean;
  sort: VehicleSort;
  stale: boolean;
  selectedId: string | null;
  onSort: (c: VehicleColumn) => void;
  onOpen: (id: string) => void;
}

export interface VehicleTableHandle {
  focusFirst(): void;
}

/** Rows take one tab stop; arrows, Home and End move, Enter opens. All sorting is the server's. */
export const VehicleTable = forwardRef<VehicleTableHandle, VehicleTableProps>(function VehicleTable(p, ref) {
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
  const columns: Column[] = ['plate', 'brand', 'year', 'km', 'owner', 'lastService', ...(p.narrow ? [] : (['vin'] as const))];
  const tabStop = Math.min(cursor, p.rows.length - 1);

  const cell = (v: Vehicle, c: Column) => {
    switch (c) {
      case 'plate':
        return <PlateBadge plate={v.plateNumber} />;
      case 'brand':
        return vehicleTitle(v) || '—';
      case 'year':
        return v.year ?? '—';
      case 'km':
        return kmText(v.currentKm);
      case 'owner':
        return ownerName(v.customer) ?? '—';
      case 'lastService':
        return formatDay(v.lastServiceAt);
      case 'vin':
        return <span className="mono">{v.vinNormalized || '—'}</span>;
    }
  };

  return (
    <table className={`table rec-table ${p.stale ? 'is-stale' : ''}`} aria-busy={p.stale} aria-label="Araçlar">
      <thead>
        <tr>
          {columns.map((c) => {
            const active = p.sort.column === c;
            return (
              <th key={c} className={c === 'km' || c === 'year' ? 'num' : undefined} aria-sort={active ? (p.sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
                {c === 'lastService' ? (
                  LABELS[c]
                ) : (
                  <button type="button" className={`rec-sort ${active ? 'is-active' : ''}`} onClick={() => p.onSort(c)}>
                    {LABELS[c]}
                    <span aria-hidden="true">{active ? (p.sort.dir === 'asc' ? ' ▲' : ' ▼') : ''}</span>
                  </button>
                )}
              </th>
            );
          })}
        </tr>
      </thead>
      <tbody ref={body}>
        {p.rows.map((v, i) => (
          <tr
            key={v.publicId}
            data-row={v.publicId}
            tabIndex={i === tabStop ? 0 : -1}
            className={`rec-row ${v.publicId === p.selectedId ? 'is-selected' : ''}`}
            aria-selected={v.publicId === p.selectedId}
            onClick={() => {
              setCursor(i);
              p.onOpen(v.publicId);
            }}
            onKeyDown={(e) => {
              const moves: Record<string, number> = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: p.rows.length - 1 };
              if (e.key in moves) {
                e.preventDefault();
                focusRow(moves[e.key]!);
              } else if (e.key === 'Enter') {
                e.preventDefault();
                p.onOpen(v.publicId);
              }
            }}
          >
            {columns.map((c) => (
              <td key={c} className={c === 'km' || c === 'year' ? 'num' : undefined}>
                {cell(v, c)}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
});
