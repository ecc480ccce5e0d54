import { describe, expect, it } from 'vitest';
import { applyKey, applyPaste, caretAtPointer, type CodeKey, type CodeState } from './codeEditor';

const s = (code: string, caret: number): CodeState => ({ code, caret });
const d = (digit: string): CodeKey => ({ key: 'digit', digit });
const bs = (wholeSelected = false): CodeKey => ({ key: 'Backspace', wholeSelected });
const del = (wholeSelected = false): CodeKey => ({ key: 'Delete', wholeSelected });

describe('code editing model', () => {
  it.each<[string, CodeState, CodeKey, CodeState]>([
    ['a digit appends and moves right', s('12', 2), d('3'), s('123', 3)],
    ['a digit replaces the one under the caret', s('123', 1), d('9'), s('193', 2)],
    ['the sixth digit keeps the caret on the last box', s('12345', 5), d('6'), s('123456', 5)],
    ['a digit on the full last box replaces it', s('123456', 5), d('0'), s('123450', 5)],
    ['Backspace removes the digit under the caret (fifth box)', s('123456', 4), bs(), s('12346', 4)],
    ['Backspace past the end removes the one before', s('123', 3), bs(), s('12', 2)],
    ['Backspace at 0 on an empty code does nothing', s('', 0), bs(), s('', 0)],
    ['Backspace on a whole selection clears', s('123456', 5), bs(true), s('', 0)],
    ['a one-digit selection is not a whole clear', s('1', 0), bs(true), s('', 0)],
    ['Delete removes under the caret', s('123', 0), del(), s('23', 0)],
    ['Delete past the end does nothing', s('123', 3), del(), s('123', 3)],
    ['Delete on a whole selection clears', s('1234', 2), del(true), s('', 0)],
    ['Left stops at 0', s('12', 0), { key: 'ArrowLeft' }, s('12', 0)],
    ['Right stops after the last digit', s('12', 2), { key: 'ArrowRight' }, s('12', 2)],
    ['Right never goes past box six', s('123456', 5), { key: 'ArrowRight' }, s('123456', 5)],
    ['Home', s('1234', 3), { key: 'Home' }, s('1234', 0)],
    ['Arrow up', s('1234', 3), { key: 'ArrowUp' }, s('1234', 0)],
    ['End', s('1234', 0), { key: 'End' }, s('1234', 4)],
    ['Arrow down on a full code', s('123456', 0), { key: 'ArrowDown' }, s('123456', 5)],
  ])('%s', (_n, from, key, to) => expect(applyKey(from, key)).toEqual(to));

  it.each([
    ['12-34 56', s('123456', 5)],
    ['1234-5678', s('123456', 5)],
    ['kod: 12', s('12', 2)],
    ['yok', s('', 0)],
  ])('paste %j', (text, to) => expect(applyPaste(text)).toEqual(to));

  it.each([
    [0, s('1234', 0)],
    [59, s('1234', 2)],
    [119, s('1234', 4)],
  ])('a press at x=%d picks its box (clamped to the filled ones)', (x, to) => {
    expect(caretAtPointer(s('1234', 1), x, 120)).toEqual(to);
  });
});
