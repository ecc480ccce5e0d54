// Characters that can hide, reorder or break text when shown or sent: C0/C1 controls, the
// Arabic letter mark, zero-width and bidirectional marks, line/paragraph separators, the
// invisible operators and the byte-order mark.
// This is the UI's one set of such characters; C0/C1 controls alone are its first part.
const CONTROL_SET = '\\u0000-\\u001f\\u007f-\\u009f';
const UNSAFE = new RegExp(`[${CONTROL_SET}\\u061c\\u200b-\\u200f\\u2028-\\u202e\\u2060-\\u2069\\ufeff]`);
const UNSAFE_ALL = new RegExp(UNSAFE.source, 'g');
const CONTROL = new RegExp(`[${CONTROL_SET}]`);
const CONTROL_ALL = new RegExp(CONTROL.source, 'g');

export function hasUnsafeCharacters(text: string): boolean {
  return UNSAFE.test(text);
}

/** Whether a text holds a C0 or C1 control (tab and line breaks included). */
export function hasControlCharacters(text: string): boolean {
  return CONTROL.test(text);
}

/** For display: every unsafe character becomes a space so nothing invisible reaches the screen. */
export function displaySafe(text: string): string {
  return text.replace(UNSAFE_ALL, ' ');
}

export function replaceControls(text: string): string {
  return text.replace(CONTROL_ALL, ' ');
}

export function trLower(text: string): string {
  return text.toLocaleLowerCase('tr-TR');
}

export function trUpper(text: string): string {
  return text.toLocaleUpperCase('tr-TR');
}

/** Search form of a text: Turkish lower case with all white space removed. */
export function searchForm(text: string): string {
  return trLower(text.trim()).replace(/\s+/g, '');
}

/** Cuts to `max` UTF-16 units without leaving half of a surrogate pair at the end. */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  let cut = text.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

/** The search text a list read sends: controls blanked, trimmed, cut to the list's length. */
export function cleanSearch(text: string, max = 80): string {
  return cutText(replaceControls(text).trim(), max);
}

export function ensurePeriod(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

/** Initials from the first and last word, upper-cased by Turkish rules. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '';
  const first = Array.from(words[0]!)[0] ?? '';
  const last = words.length > 1 ? (Array.from(words[words.length - 1]!)[0] ?? '') : '';
  return trUpper(first + last);
}
