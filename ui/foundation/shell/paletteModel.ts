import { searchForm, trUpper } from '../format/text';
import type { ScreenEntry, ScreenId } from './screens';

export interface PaletteRecord {
  /** The screen that opens the record. */
  group: ScreenId;
  id: string;
  title: string;
  detail: string;
  status: string | null;
  fields: string[];
}

export interface PaletteList {
  state: 'loading' | 'error' | 'ready';
  records: PaletteRecord[];
  cut: boolean;
}

export interface PaletteGroup {
  id: ScreenId;
  title: string;
  list: PaletteList;
}

export const GROUP_SHOWN = 5;

/** 0 when a field starts with the query, 1 when one only contains it, null when none does. */
export function rankOf(query: string, record: PaletteRecord): 0 | 1 | null {
  const q = searchForm(query);
  if (q === '') return null;
  let best: 0 | 1 | null = null;
  for (const field of record.fields) {
    const f = searchForm(field);
    if (f.startsWith(q)) return 0;
    if (f.includes(q)) best = 1;
  }
  return best;
}

export interface PaletteGroupResult {
  id: ScreenId;
  title: string;
  state: PaletteList['state'];
  cut: boolean;
  total: number;
  shown: PaletteRecord[];
}

export interface PaletteResult {
  groups: PaletteGroupResult[];
  screens: ScreenEntry[];
  /** Nothing matched, nothing is loading and no list failed. */
  empty: boolean;
  /** Every list failed and nothing matched. */
  allFailed: boolean;
  someFailed: boolean;
}

export function searchPalette(query: string, lists: readonly PaletteGroup[], screens: readonly ScreenEntry[]): PaletteResult {
  const groups = lists.map(({ id, title, list }) => {
    const ranked = list.records
      .map((r, i) => ({ r, i, rank: rankOf(query, r) }))
      .filter((x) => x.rank !== null)
      .sort((a, b) => a.rank! - b.rank! || a.i - b.i)
      .map((x) => x.r);
    return { id, title, state: list.state, cut: list.cut, total: ranked.length, shown: ranked.slice(0, GROUP_SHOWN) };
  });
  const q = searchForm(query);
  const matchedScreens = screens.filter((s) => searchForm(s.label).includes(q));
  const matched = groups.some((g) => g.total > 0) || matchedScreens.length > 0;
  const states = lists.map(({ list }) => list.state);
  return {
    groups,
    screens: matchedScreens,
    empty: !matched && states.every((s) => s === 'ready'),
    allFailed: !matched && states.length > 0 && states.every((s) => s === 'error'),
    someFailed: states.some((s) => s === 'error'),
  };
}

const PLATE_QUERY = /^(\d{2})\s*([a-zçğıiöşü]{1,3})\s*(\d{2,4})$/iu;

/** A query that looks like a plate, written as the vehicle form wants it ("34 ABC 12"). */
export function plateFromQuery(query: string): string | null {
  const m = PLATE_QUERY.exec(query.trim());
  return m ? `${m[1]} ${trUpper(m[2]!)} ${m[3]}` : null;
}

/** Detail parts joined with a middle dot, empty parts left out. */
export const joinDetail = (...parts: (string | null | undefined)[]) => parts.filter((p) => p && p.trim() !== '').join(' · ');
