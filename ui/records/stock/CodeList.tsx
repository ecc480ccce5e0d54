import { useState } from 'react';
import { Field } from '../../foundation/ui/Field';
import { addCode } from './cardModel';

interface Props {
  label: string;
  codes: readonly string[];
  error?: string | null;
  onChange(codes: string[]): void;
}

/** A list of codes typed one at a time: Enter or leaving the field adds, each chip removes. */
export function CodeList({ label, codes, error, onChange }: Props) {
  const [text, setText] = useState('');
  const add = () => {
    if (text.trim() === '') return;
    onChange(addCode(codes, text));
    setText('');
  };
  return (
    <Field label={label} error={error}>
      {(c) => (
        <div className="stk-codes">
          <ul className="stk-chips" aria-label={label}>
            {codes.map((code) => (
              <li key={code} className="stk-chip">
                {code}
                <button type="button" className="btn btn-ghost btn-small" aria-label={`Kodu kaldır: ${code}`} title="Kodu kaldır" onClick={() => onChange(codes.filter((x) => x !== code))}>
                  ×
                </button>
              </li>
            ))}
          </ul>
          <input
            {...c}
            value={text}
            placeholder="Ekle…"
            maxLength={60}
            onChange={(e) => setText(e.target.value)}
            onBlur={add}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                add();
              }
            }}
          />
        </div>
      )}
    </Field>
  );
}
