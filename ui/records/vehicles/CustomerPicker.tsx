import { useEffect, useId, useState } from 'react';
import { useOpenForm } from '../../foundation/shell/forms';
import { useListbox } from '../../foundation/ui/useListbox';
import { useCustomerList } from '../customers/queries';
import { displayPhone } from '../customers/rules';

const SEARCH_DELAY_MS = 250;

export interface PickedCustomer {
  publicId: string;
  name: string;
}

interface Props {
  label: string;
  placeholder: string;
  value: PickedCustomer | null;
  onChange: (c: PickedCustomer | null) => void;
  /** The current owner, left out of the choices of an owner change. */
  exclude?: string | null;
  /** Whether the last row offers to add a new customer. */
  allowAdd: boolean;
  error?: string;
  inputId?: string;
}

/** A search over the shop's customers; a customer added from here comes back already chosen. */
export function CustomerPicker(p: Props) {
  const openForm = useOpenForm();
  const [text, setText] = useState('');
  const [q, setQ] = useState('');
  const errorId = useId();
  useEffect(() => {
    const t = setTimeout(() => setQ(text.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);
  const list = useCustomerList({ limit: 8, ...(q ? { search: q } : {}) }, p.value === null);
  const rows = (list.data ?? []).filter((c) => c.publicId !== p.exclude && !c.isArchived).slice(0, 8);
  const add = p.allowAdd && openForm !== null;
  const count = rows.length + (add ? 1 : 0);

  const addNew = () =>
    openForm?.('customer', text.trim() ? { name: text.trim() } : {}, (c) => {
      p.onChange({ publicId: c.publicId, name: c.name });
      setText('');
    });
  const lb = useListbox({
    count,
    wrap: true,
    resetKey: q,
    onPick: (i) => {
      if (i < rows.length) p.onChange({ publicId: rows[i]!.publicId, name: rows[i]!.displayName });
      else addNew();
    },
  });

  if (p.value) {
    return (
      <div className="field">
        <span className="field-label">{p.label}</span>
        <div className="svc-chosen">
          <span>{p.value.name}</span>
          <button type="button" className="link-btn" onClick={() => p.onChange(null)}>
            Değiştir
          </button>
        </div>
      </div>
    );
  }
  const addLabel = text.trim() ? `“${text.trim()}” adıyla yeni müşteri ekle` : 'Yeni müşteri ekle';
  return (
    <div className="field rec-picker">
      <label className="field-label" htmlFor={p.inputId}>
        {p.label}
      </label>
      <input
        id={p.inputId}
        type="search"
        autoComplete="off"
        placeholder={p.placeholder}
        value={text}
        aria-invalid={p.error ? true : undefined}
        aria-describedby={p.error ? errorId : undefined}
        {...lb.fieldProps}
        onChange={(e) => setText(e.target.value)}
      />
      {list.isFetching && rows.length === 0 && <span className="hint">Aranıyor…</span>}
      {list.isError && <span className="hint">Müşteriler okunamadı.</span>}
      {count > 0 && (
        <ul {...lb.listProps} className="rec-results" aria-label="Müşteriler">
          {rows.map((c, i) => (
            <li key={c.publicId} {...lb.optionProps(i)} className={i === lb.active ? 'is-active' : undefined}>
              <span>{c.displayName}</span>
              {c.phone && <span className="muted">{displayPhone(c.phone)}</span>}
            </li>
          ))}
          {add && (
            <li {...lb.optionProps(rows.length)} className={`rec-add ${rows.length === lb.active ? 'is-active' : ''}`}>
              <span>{`+ ${addLabel}`}</span>
            </li>
          )}
        </ul>
      )}
      {p.error && (
        <span className="field-error" id={errorId}>
          {p.error}
        </span>
      )}
    </div>
  );
}
