import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useListbox } from '../../foundation/ui/useListbox';
import { listCards, type CardRow } from './api';
import { useStockClients } from './clients';
import { stockKeys } from './queries';
import { UNIT_LABEL } from './quantity';
import { useDebounced } from './useDebounced';

interface Props {
  onPick(card: CardRow): void;
  hidePassive?: boolean;
  disabled?: boolean;
}

export function PartPicker({ onPick, hidePassive, disabled }: Props) {
  const { get, scope } = useStockClients();
  const [text, setText] = useState('');
  const q = useDebounced(text.trim(), 250);
  const params = { q, limit: 20 };
  const found = useQuery({ queryKey: stockKeys.cards(scope, { ...params, picker: true } as never), queryFn: () => listCards(get, params), enabled: q !== '' });
  const items = (found.data?.items ?? []).filter((c) => !hidePassive || c.isActive);
  const pick = (c: CardRow) => {
    onPick(c);
    setText('');
  };
  const lb = useListbox({ count: q === '' ? 0 : items.length, onPick: (i) => items[i] && pick(items[i]!), resetKey: q });
  const status = q === '' ? null : found.isPending || q !== text.trim() ? 'Aranıyor…' : found.isError ? 'Arama yapılamadı.' : items.length === 0 ? 'Eşleşen parça yok.' : null;
  return (
    <div className="stk-picker">
      <label className="sr-only" htmlFor="stk-part-search">
        Parça ara
      </label>
      <input id="stk-part-search" type="search" placeholder="Parça adı, marka veya stok kodu" aria-label="Parça ara" value={text} maxLength={80} disabled={disabled} onChange={(e) => setText(e.target.value)} {...lb.fieldProps} />
      {status && <p className="stk-muted" role="status">{status}</p>}
      {q !== '' && items.length > 0 && (
        <ul {...lb.listProps} aria-label="Parçalar" className="stk-options">
          {items.map((c, i) => (
            <li key={c.publicId} {...lb.optionProps(i)} className={i === lb.active ? 'is-active' : ''}>
              <strong>{c.name}</strong>
              {!c.isActive && <span className="stk-tag">Pasif</span>}
              <small>
                {c.shortCode ?? '—'} · {c.brand || '—'} · {UNIT_LABEL[c.unit]}
              </small>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
