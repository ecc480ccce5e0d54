import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Field } from '../../foundation/ui/Field';
import { useListbox } from '../../foundation/ui/useListbox';
import { useStockClients } from './clients';
import { useDebounced } from './useDebounced';

interface Props<T> {
  label: string;
  placeholder: string;
  /** Names the cached reads of this picker (with the shop's scope and the typed text). */
  name: string;
  search(text: string): Promise<T[]>;
  keyOf(item: T): string;
  textOf(item: T): string;
  value: T | null;
  onChange(value: T | null): void;
  empty: string;
  failed: string;
  error?: string | null;
  disabled?: boolean;
}

/**
 * A search field over the service's records (a customer, an open service) driven from the
 * keyboard: typing searches 250 ms after it stops, the arrows move through the answer and Enter
 * takes the highlighted record; the chosen one stands in the field's place until cleared.
 */
export function RecordPicker<T>(p: Props<T>) {
  const { scope } = useStockClients();
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const q = useDebounced(text.trim(), 250);
  const found = useQuery({ queryKey: ['stock-record-picker', p.name, scope, q], queryFn: () => p.search(q), enabled: p.value === null && !p.disabled, retry: false });
  const items = open ? (found.data ?? []) : [];
  const pick = (item: T) => {
    p.onChange(item);
    setText('');
    setOpen(false);
  };
  const lb = useListbox({ count: items.length, onPick: (i) => items[i] !== undefined && pick(items[i]!), resetKey: q });
  const waiting = found.isFetching || q !== text.trim();
  return (
    <Field label={p.label} error={p.error} hint={found.isError ? p.failed : undefined}>
      {(c) =>
        p.value !== null ? (
          <div className="stk-chosen">
            <span id={c.id} aria-describedby={c['aria-describedby']}>
              {p.textOf(p.value)}
            </span>
            <button type="button" className="btn btn-ghost btn-small" onClick={() => p.onChange(null)} disabled={p.disabled}>
              Seçimi temizle
            </button>
          </div>
        ) : (
          <div className="stk-picker">
            <input
              {...c}
              type="search"
              autoComplete="off"
              placeholder={p.placeholder}
              value={text}
              maxLength={80}
              disabled={p.disabled}
              {...lb.fieldProps}
              onFocus={() => setOpen(true)}
              onBlur={() => setOpen(false)}
              onChange={(e) => {
                setText(e.target.value);
                setOpen(true);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Escape' && open) {
                  // Closes the list first; the form's own Escape waits for the next press.
                  e.preventDefault();
                  e.stopPropagation();
                  setOpen(false);
                  return;
                }
                lb.onKeyDown(e);
              }}
            />
            {open && waiting && items.length === 0 && <p className="stk-muted" role="status">Aranıyor…</p>}
            {open && !waiting && found.isSuccess && items.length === 0 && <p className="stk-muted" role="status">{p.empty}</p>}
            {items.length > 0 && (
              <ul {...lb.listProps} aria-label={p.label} className="stk-options">
                {items.map((x, i) => (
                  <li key={p.keyOf(x)} {...lb.optionProps(i)} className={i === lb.active ? 'is-active' : ''}>
                    {p.textOf(x)}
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
