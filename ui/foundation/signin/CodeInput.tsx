import { forwardRef, useImperativeHandle, useRef, useState } from 'react';
import { applyKey, applyPaste, caretAtPointer, CODE_LENGTH, type CodeKey, type CodeState } from './codeEditor';

export interface CodeInputHandle {
  focus(): void;
}

interface Props {
  value: CodeState;
  disabled: boolean;
  onChange(next: CodeState): void;
  onEnter(): void;
  /** The element that says what is wrong with the code, read with the field. */
  errorId?: string | null;
}

const NAV_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'Home', 'End', 'ArrowUp', 'ArrowDown']);

/** Six boxes over one hidden input, so autofill, paste and screen readers see one field. */
export const CodeInput = forwardRef<CodeInputHandle, Props>(function CodeInput({ value, disabled, onChange, onEnter, errorId }, ref) {
  const input = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);

  const apply = (k: CodeKey) => onChange(applyKey(value, k));

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.ctrlKey || e.metaKey || e.altKey || e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      onEnter();
      return;
    }
    if (e.key === 'Tab') return;
    if (disabled) {
      e.preventDefault();
      return;
    }
    if (/^[0-9]$/.test(e.key)) {
      e.preventDefault();
      apply({ key: 'digit', digit: e.key });
    } else if (e.key === 'Backspace' || e.key === 'Delete') {
      e.preventDefault();
      const el = e.currentTarget;
      const whole = el.selectionStart === 0 && el.selectionEnd === value.code.length && value.code.length > 1;
      apply({ key: e.key, wholeSelected: whole });
    } else if (NAV_KEYS.has(e.key)) {
      e.preventDefault();
      apply({ key: e.key as 'Home' });
    } else if (e.key.length === 1) {
      e.preventDefault();
    }
  };

  const onPaste = (e: React.ClipboardEvent<HTMLInputElement>) => {
    e.preventDefault();
    if (!disabled) onChange(applyPaste(e.clipboardData.getData('text')));
  };

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    if (disabled) return;
    e.preventDefault();
    const rect = e.currentTarget.getBoundingClientRect();
    onChange(caretAtPointer(value, e.clientX - rect.left, rect.width));
    input.current?.focus();
  };

  return (
    <div className={`code-boxes ${disabled ? 'is-disabled' : ''}`} onPointerDown={onPointerDown}>
      <input
        ref={input}
        className="code-hidden-input"
        aria-label="Doğrulama kodu"
        aria-invalid={errorId ? true : undefined}
        aria-describedby={errorId ?? undefined}
        inputMode="numeric"
        autoComplete="one-time-code"
        maxLength={CODE_LENGTH}
        value={value.code}
        readOnly={disabled}
        onChange={(e) => !disabled && onChange(applyPaste(e.target.value))}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
      />
      {Array.from({ length: CODE_LENGTH }, (_, i) => {
        const active = focused && i === value.caret;
        const digit = value.code[i];
        return (
          <span key={i} className={`code-box ${active ? 'is-active' : ''} ${digit ? 'is-filled' : ''}`} aria-hidden="true">
            {active ? (digit ?? '') : (digit ?? '–')}
          </span>
        );
      })}
    </div>
  );
});
