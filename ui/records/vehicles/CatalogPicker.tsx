import type { UseQueryResult } from '@tanstack/react-query';
import { useEffect, useId, useMemo, useState } from 'react';
import { useListbox } from '../../foundation/ui/useListbox';
import { matchOption, sameName, type CatalogChoice } from './rules';

const SEARCH_DELAY_MS = 250;

interface Entry {
  publicId: string;
  name: string;
}

export interface CatalogPickerProps<T extends Entry> {
  label: string;
  placeholder: string;
  disabled?: boolean;
  value: CatalogChoice | null;
  /** A pick: an entry of the catalogue, or free text (entry null). */
  onPick: (choice: CatalogChoice | null, entry: T | null) => void;
  allowFree: boolean;
  useOptions: (q: string, enabled: boolean) => UseQueryResult<T[]>;
  detail?: (entry: T) => string | null;
  error?: string;
  /** Shown under a free-text value whose catalogue list could not be read. */
  freeFailedHint?: string;
  /** Whether a free-text value is still being matched against a list that is loading. */
  onMatching?: (matching: boolean) => void;
  inputId?: string;
}

type Option<T> = { kind: 'entry'; entry: T } | { kind: 'free'; text: string };

function useDebounced(value: string): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [value]);
  return v;
}

/**
 * A search field over one level of the vehicle catalogue. Series and model also take free text
 * for vehicles the catalogue does not know; a free value that later turns up in the catalogue
 * under the same name becomes that entry.
 */
export function CatalogPicker<T extends Entry>(p: CatalogPickerProps<T>) {
  const [text, setText] = useState(p.value?.name ?? '');
  const [open, setOpen] = useState(false);
  const errorId = useId();
  const q = useDebounced(text.trim());
  const options = p.useOptions(open ? q : (p.value?.id === null ? (p.value?.name ?? '') : q), !p.disabled && (open || p.value?.id === null));
  const list = useMemo(() => options.data ?? [], [options.data]);

  // The form may clear or set the value itself (a make change clears the series).
  useEffect(() => {
    if (!open) setText(p.value?.name ?? '');
  }, [p.value, open]);

  // A free value that the catalogue now knows by the same name becomes that entry.
  const { value, onPick, onMatching } = p;
  useEffect(() => {
    if (!value || value.id !== null) return;
    const found = matchOption(value.name, list);
    if (found) onPick({ id: found.publicId, name: found.name }, found);
  }, [value, list, onPick]);
  const matching = value !== null && value.id === null && options.isFetching;
  useEffect(() => onMatching?.(matching), [matching, onMatching]);

  const typed = text.trim();
  const shown: Option<T>[] = list.map((entry) => ({ kind: 'entry', entry }));
  if (p.allowFree && typed !== '' && !list.some((e) => sameName(e.name, typed))) shown.push({ kind: 'free', text: typed });

  const pick = (o: Option<T>) => {
    setOpen(false);
    if (o.kind === 'entry') {
      setText(o.entry.name);
      p.onPick({ id: o.entry.publicId, name: o.entry.name }, o.entry);
    } else {
      setText(o.text);
      p.onPick({ id: null, name: o.text }, null);
    }
  };
  const lb = useListbox({ count: open ? shown.length : 0, onPick: (i) => pick(shown[i]!), wrap: true, resetKey: text });

  const leave = () => {
    if (!open) return;
    setOpen(false);
    if (typed === '') {
      if (p.value) p.onPick(null, null);
      return;
    }
    if (p.value && sameName(p.value.name, typed)) return;
    const found = matchOption(typed, list);
    if (found) pick({ kind: 'entry', entry: found });
    else if (p.allowFree) pick({ kind: 'free', text: typed });
    else setText(p.value?.name ?? '');
  };

  return (
    <div className="field rec-picker">
      <label className="field-label" htmlFor={p.inputId}>
        {p.label}
      </label>
      <input
        id={p.inputId}
        type="text"
        autoComplete="off"
        placeholder={p.placeholder}
        disabled={p.disabled}
        value={text}
        aria-invalid={p.error ? true : undefined}
        aria-describedby={p.error ? errorId : undefined}
        {...lb.fieldProps}
        onChange={(e) => {
          setText(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onBlur={leave}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && open) {
            e.preventDefault();
            e.stopPropagation();
            setOpen(false);
            return;
          }
          if (!open && e.key === 'ArrowDown') setOpen(true);
          lb.onKeyDown(e);
        }}
      />
      {open && (
        <>
          {options.isFetching && list.length === 0 && <span className="hint">Aranıyor…</span>}
          {options.isError && <span className="hint">Liste okunamadı. Yazmayı sürdürerek yeniden deneyin.</span>}
          {options.isSuccess && !options.isFetching && list.length === 0 && !p.allowFree && <span className="hint">Sonuç yok.</span>}
          {options.isSuccess && !options.isFetching && list.length === 0 && p.allowFree && typed === '' && <span className="hint">Sonuç yok.</span>}
          {shown.length > 0 && (
            <ul {...lb.listProps} className="rec-results" aria-label={p.label}>
              {shown.map((o, i) => (
                <li key={o.kind === 'entry' ? o.entry.publicId : 'free'} {...lb.optionProps(i)} className={i === lb.active ? 'is-active' : undefined}>
                  {o.kind === 'entry' ? (
                    <>
                      <span>{o.entry.name}</span>
                      {p.detail?.(o.entry) && <span className="muted">{p.detail(o.entry)}</span>}
                    </>
                  ) : (
                    <span>{`“${o.text}” olarak kullan`}</span>
                  )}
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {!open && p.value?.id === null && options.isError && p.freeFailedHint && <span className="hint">{p.freeFailedHint}</span>}
      {p.error && (
        <span className="field-error" id={errorId}>
          {p.error}
        </span>
      )}
    </div>
  );
}
