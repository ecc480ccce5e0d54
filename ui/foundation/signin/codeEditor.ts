export const CODE_LENGTH = 6;

export interface CodeState {
  code: string;
  caret: number;
}

export const EMPTY_CODE: CodeState = { code: '', caret: 0 };

const maxCaret = (code: string) => Math.min(code.length, CODE_LENGTH - 1);
const clampCaret = (code: string, caret: number) => Math.max(0, Math.min(caret, maxCaret(code)));

export type CodeKey =
  | { key: 'digit'; digit: string }
  | { key: 'Backspace' | 'Delete'; wholeSelected: boolean }
  | { key: 'ArrowLeft' | 'ArrowRight' | 'Home' | 'End' | 'ArrowUp' | 'ArrowDown' };

/** One key on the six-box code; the caret never leaves the filled boxes plus the next one. */
export function applyKey(s: CodeState, k: CodeKey): CodeState {
  switch (k.key) {
    case 'digit': {
      const code = s.caret < s.code.length ? s.code.slice(0, s.caret) + k.digit + s.code.slice(s.caret + 1) : (s.code + k.digit).slice(0, CODE_LENGTH);
      return { code, caret: clampCaret(code, s.caret + 1) };
    }
    case 'Backspace':
    case 'Delete': {
      if (k.wholeSelected && s.code.length > 1) return EMPTY_CODE;
      if (s.caret < s.code.length) {
        const code = s.code.slice(0, s.caret) + s.code.slice(s.caret + 1);
        return { code, caret: clampCaret(code, s.caret) };
      }
      if (k.key === 'Delete' || s.caret === 0) return s;
      const code = s.code.slice(0, s.caret - 1) + s.code.slice(s.caret);
      return { code, caret: clampCaret(code, s.caret - 1) };
    }
    case 'ArrowLeft':
      return { ...s, caret: clampCaret(s.code, s.caret - 1) };
    case 'ArrowRight':
      return { ...s, caret: clampCaret(s.code, s.caret + 1) };
    case 'Home':
    case 'ArrowUp':
      return { ...s, caret: 0 };
    case 'End':
    case 'ArrowDown':
      return { ...s, caret: maxCaret(s.code) };
  }
}

/** Pasted or autofilled text: its first six digits, the caret at the end. */
export function applyPaste(text: string): CodeState {
  const code = text.replace(/\D/g, '').slice(0, CODE_LENGTH);
  return { code, caret: maxCaret(code) };
}

/** A press on the boxes picks the box under the pointer. */
export function caretAtPointer(s: CodeState, x: number, width: number): CodeState {
  if (width <= 0) return s;
  return { ...s, caret: clampCaret(s.code, Math.floor((x / width) * CODE_LENGTH)) };
}
