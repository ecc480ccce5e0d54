import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Field } from '../../foundation/ui/Field';
import { listCards } from './api';
import { useStockClients } from './clients';
import { stockKeys } from './queries';
import { useDebounced } from './useDebounced';

interface Props {
  value: { id: string; name: string } | null;
  /** The card being edited, which cannot replace itself. */
  selfId: string | null;
  onChange(value: { id: string; name: string } | null): void;
}

export function SupersedePicker({ value, selfId, onChange }: Props) {
  const { get, scope } = useStockClients();
  const [text, setText] = useState('');
  const q = useDebounced(text.trim(), 250);
  const params = { q, limit: 20 };
  const found = useQuery({ queryKey: stockKeys.cards(scope, { ...params, picker: true } as never), queryFn: () => listCards(get, params), enabled: q !== '' && value === null });
  const items = (found.data?.items ?? []).filter((c) => c.publicId !== selfId);
  const status = q === '' ? null : found.isPending || q !== text.trim() ? 'Aranıyor…' : found.isError ? 'Arama yapılamadı.' : items.length === 0 ? 'Eşleşen parça yok.' : null;
  return (
    <Field label="Yerine geçen parça">
      {(c) =>
        value ? (
          <div className="stk-chosen">
            <span>{value.name}</span>
            <button type="button" className="btn btn-ghost btn-small" onClick={() => onChange(null)}>
              Seçimi temizle
            </button>
          </div>
        ) : (
          <div>
            <input {...c} type="search" placeholder="Parça seçin" value={text} maxLength={80} onChange={(e) => setText(e.target.value)} />
            {status && (
              <p className="stk-muted" role="status">
                {status}
              </p>
            )}
            {q !== '' && items.length > 0 && (
              <ul className="stk-options" aria-label="Yerine geçen parça seçenekleri">
                {items.map((x) => (
                  <li key={x.publicId}>
                    <button
                      type="button"
                      className="stk-link"
                      onClick={() => {
                        onChange({ id: x.publicId, name: x.name });
                        setText('');
                      }}
                    >
                      {x.name} · {x.shortCode ?? '—'} · {x.brand || '—'}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )
      }
    </Field>
  );
}
