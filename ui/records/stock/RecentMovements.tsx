import { useMemo, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { trLower } from '../../foundation/format/text';
import type { RecentMovement } from './api';
import { CATEGORY_LABEL, documentText, shortDay } from './display';
import { formatQuantity } from './quantity';

type Column = 'date' | 'part' | 'kind' | 'quantity' | 'document';

interface Props {
  items: RecentMovement[] | undefined;
  loading: boolean;
  error: unknown;
  onOpen(cardId: string): void;
}

function text(m: RecentMovement, c: Column): string {
  if (c === 'date') return m.occurredOn;
  if (c === 'part') return m.card.name;
  if (c === 'kind') return CATEGORY_LABEL[m.category] ?? m.category;
  if (c === 'document') return documentText(m.document);
  return m.quantity;
}

export function RecentMovements({ items, loading, error, onOpen }: Props) {
  const [q, setQ] = useState('');
  const [sort, setSort] = useState<{ by: Column; desc: boolean }>({ by: 'date', desc: true });
  const rows = useMemo(() => {
    const needle = trLower(q.trim());
    const found = (items ?? []).filter((m) => !needle || [m.card.name, m.card.stockCode, text(m, 'kind'), text(m, 'document'), m.occurredOn].some((f) => trLower(f).includes(needle)));
    const dir = sort.desc ? -1 : 1;
    return [...found].sort((a, b) => {
      if (sort.by === 'quantity') return (Number(a.quantity) - Number(b.quantity)) * dir;
      return text(a, sort.by).localeCompare(text(b, sort.by), 'tr') * dir;
    });
  }, [items, q, sort]);
  const head = (c: Column, label: string) => (
    <th aria-sort={sort.by === c ? (sort.desc ? 'descending' : 'ascending') : 'none'}>
      <button type="button" className="stk-sort" onClick={() => setSort((s) => ({ by: c, desc: s.by === c ? !s.desc : false }))}>
        {label}
      </button>
    </th>
  );
  return (
    <section className="card stk-recent" aria-label="Son stok hareketleri">
      <div className="stk-recent-head">
        <h2>Son stok hareketleri</h2>
        <input type="search" aria-label="Son stok hareketlerinde ara" placeholder="Son stok hareketlerinde ara" value={q} onChange={(e) => setQ(e.target.value)} maxLength={80} />
      </div>
      {loading ? (
        <p role="status">Yükleniyor…</p>
      ) : error ? (
        <p role="alert">{problemOf(error).message}</p>
      ) : (items ?? []).length === 0 ? (
        <p>Henüz stok hareketi yok.</p>
      ) : rows.length === 0 ? (
        <p>Eşleşen kayıt yok</p>
      ) : (
        <table className="stk-table">
          <thead>
            <tr>
              {head('date', 'Tarih')}
              {head('part', 'Parça')}
              {head('kind', 'Tür')}
              {head('quantity', 'Miktar')}
              {head('document', 'Belge / Servis')}
            </tr>
          </thead>
          <tbody>
            {rows.map((m) => (
              <tr key={m.publicId} data-row onClick={() => onOpen(m.card.publicId)}>
                <td>{shortDay(m.occurredOn)}</td>
                <td>
                  <button type="button" className="stk-link" onClick={(e) => (e.stopPropagation(), onOpen(m.card.publicId))}>
                    {m.card.name}
                  </button>
                </td>
                <td>{CATEGORY_LABEL[m.category]}</td>
                <td className="num">{formatQuantity(m.quantity, null, true)}</td>
                <td>{documentText(m.document)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
