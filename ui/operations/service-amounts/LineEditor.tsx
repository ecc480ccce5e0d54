import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../foundation/ui/Icon';
import type { SearchParts } from './api';
import { isMeasuredLine, newLine, type EditableLine } from './editableLine';
import type { LineErrors } from './formValues';
import { LineRow } from './LineRow';

export interface LineEditorProps {
  lines: EditableLine[];
  onChange: (lines: EditableLine[]) => void;
  errors: Record<string, LineErrors>;
  readOnly: boolean;
  vatRuleOn: boolean;
  searchParts: SearchParts;
  /** A sentence under a row, by row key. */
  notes?: Record<string, string>;
}

type FocusTarget = { key: string; field: 'title' | 'unitAmount' | 'quantity' } | 'add' | null;

/**
 * The rows of operations and parts with their amounts. Knows nothing of services: the quote
 * form uses it as it is. Enter inside a row never submits the surrounding form.
 */
export function LineEditor({ lines, onChange, errors, readOnly, vatRuleOn, searchParts, notes }: LineEditorProps) {
  const [searchKey, setSearchKey] = useState<string | null>(null);
  const [focus, setFocus] = useState<FocusTarget>(null);
  const box = useRef<HTMLDivElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const anyMeasured = lines.some(isMeasuredLine);

  useEffect(() => {
    if (!focus) return;
    if (focus === 'add') addButton.current?.focus();
    else box.current?.querySelector<HTMLElement>(`[data-key="${focus.key}"] [data-field="${focus.field}"]`)?.focus();
    setFocus(null);
  }, [focus]);

  const replace = (key: string, next: EditableLine, then?: 'unitAmount' | 'quantity') => {
    onChange(lines.map((l) => (l.key === key ? next : l)));
    if (then) setFocus({ key, field: then });
  };

  const remove = (index: number) => {
    const next = lines.filter((_, i) => i !== index);
    onChange(next);
    const after = next[index];
    setFocus(after ? { key: after.key, field: 'title' } : 'add');
  };

  const add = () => {
    const l = newLine('OPERATION');
    onChange([...lines, l]);
    setFocus({ key: l.key, field: 'title' });
  };

  const stopEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter' && !(e.ctrlKey || e.metaKey)) {
      const t = e.target as HTMLElement;
      if (t.tagName === 'INPUT' || t.tagName === 'SELECT') e.preventDefault();
      e.stopPropagation();
    }
  };

  return (
    <section className="line-editor" ref={box} aria-label="Kalemler">
      <div className="line-editor-head">
        <h3>Kalemler</h3>
        <span className="muted">{lines.length} kalem</span>
      </div>
      <div className="line-cells line-columns" aria-hidden="true">
        <span>Tür</span>
        <span>İşlem / Parça Adı</span>
        <span>{anyMeasured ? 'Adet / Miktar' : 'Adet'}</span>
        <span title="Birim fiyat (KDV hariç)">Birim Fiyat</span>
        <span>Alış Maliyeti</span>
        <span className="num">Tutar</span>
        <span />
      </div>
      <div onKeyDown={stopEnter}>
        {lines.map((line, i) => (
          <LineRow
            key={line.key}
            index={i}
            line={line}
            errors={errors[line.key]}
            readOnly={readOnly}
            vatRuleOn={vatRuleOn}
            searchParts={searchParts}
            searching={searchKey === line.key}
            note={notes?.[line.key] ?? null}
            onSearch={(open) => setSearchKey(open ? line.key : null)}
            onChange={(next, then) => replace(line.key, next, then)}
            onRemove={() => remove(i)}
          />
        ))}
      </div>
      {!readOnly && (
        <button ref={addButton} type="button" className="btn btn-secondary btn-small line-add" onClick={add}>
          <Icon name="plus" size={16} />
          İşlem veya Parça ekle
        </button>
      )}
    </section>
  );
}
