import { useEffect, useState, type KeyboardEvent } from 'react';
import { Field } from '../../foundation/ui/Field';
import { sameName, type SupplierValue } from './cardModel';
import { useDebounced } from './useDebounced';
import { useBrands, useSuppliers } from './queries';

interface Props {
  label: string;
  kind: 'brand' | 'supplier';
  /** One value, or chips: then each taken name is handed to `onAdd` and the field empties. */
  value?: SupplierValue | null;
  onChange?(value: SupplierValue | null): void;
  onAdd?(value: SupplierValue): void;
  error?: string | null;
  hint?: string;
  placeholder?: string;
  maxLength: number;
  disabled?: boolean;
}

/**
 * A brand or supplier field over the service's list. Leaving it or Enter takes the option named
 * exactly as typed (ignoring case and repeated spaces); any other text stays a new name without
 * an id, which the form creates before it saves the card.
 */
export function SuggestField({ label, kind, value, onChange, onAdd, error, hint, placeholder, maxLength, disabled }: Props) {
  const chips = onAdd !== undefined;
  const [text, setText] = useState(chips ? '' : (value?.name ?? ''));
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!chips) setText(value?.name ?? '');
  }, [chips, value?.name]);
  const q = useDebounced(text.trim(), 250);
  const brands = useBrands(q, kind === 'brand' && open && !disabled);
  const suppliers = useSuppliers(q, kind === 'supplier' && open && !disabled);
  const options = kind === 'brand' ? (brands.data?.items ?? []).map((b) => ({ id: b.publicId, name: b.name })) : (suppliers.data ?? []).map((s) => ({ id: s.publicId, name: s.name }));

  const take = (picked: SupplierValue | null) => {
    setOpen(false);
    if (chips) {
      if (picked) onAdd!(picked);
      setText('');
      return;
    }
    onChange?.(picked);
    setText(picked?.name ?? '');
  };
  const commit = () => {
    const t = text.trim();
    if (t === '') return take(null);
    const same = options.find((o) => sameName(o.name, t));
    if (same) return take(same);
    if (!chips && value && sameName(value.name, t)) return take(value);
    take({ id: null, name: t.replace(/\s+/g, ' ') });
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    }
  };
  return (
    <Field label={label} error={error} hint={hint}>
      {(c) => (
        <div className="stk-suggest">
          <input
            {...c}
            value={text}
            maxLength={maxLength + 40}
            placeholder={placeholder}
            disabled={disabled}
            autoComplete="off"
            onChange={(e) => {
              setText(e.target.value);
              setOpen(true);
              if (!chips) onChange?.(e.target.value.trim() === '' ? null : { id: null, name: e.target.value });
            }}
            onFocus={() => setOpen(true)}
            onBlur={commit}
            onKeyDown={onKey}
          />
          {open && q !== '' && options.length > 0 && (
            <ul className="stk-options" aria-label={`${label} önerileri`}>
              {options.map((o) => (
                <li key={o.id}>
                  {/* mousedown keeps the field from committing its text before the option is taken */}
                  <button type="button" className="stk-link" onMouseDown={(e) => e.preventDefault()} onClick={() => take(o)}>
                    {o.name}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Field>
  );
}
