import { formatPlate } from '../format/plate';
import { statusWord } from '../format/status';
import { searchForm, trUpper } from '../format/text';
import { SCREENS, type ScreenEntry, type ScreenId } from './screens';

export type PaletteGroupId = 'services' | 'vehicles' | 'customers' | 'quotes';

export interface PaletteRecord {
  group: PaletteGroupId;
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

export const GROUP_ORDER: readonly { id: PaletteGroupId; title: string; screen: ScreenId }[] = [
  { id: 'services', title: 'SERVİSLER', screen: 'services' },
  { id: 'vehicles', title: 'ARAÇLAR', screen: 'vehicles' },
  { id: 'customers', title: 'MÜŞTERİLER', screen: 'customers' },
  { id: 'quotes', title: 'TEKLİFLER', screen: 'quotes' },
];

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
  id: PaletteGroupId;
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

export function searchPalette(query: string, lists: Record<PaletteGroupId, PaletteList>): PaletteResult {
  const groups = GROUP_ORDER.map(({ id, title }) => {
    const list = lists[id];
    const ranked = list.records
      .map((r, i) => ({ r, i, rank: rankOf(query, r) }))
      .filter((x) => x.rank !== null)
      .sort((a, b) => a.rank! - b.rank! || a.i - b.i)
      .map((x) => x.r);
    return { id, title, state: list.state, cut: list.cut, total: ranked.length, shown: ranked.slice(0, GROUP_SHOWN) };
  });
  const q = searchForm(query);
  const screens = SCREENS.filter((s) => searchForm(s.label).includes(q));
  const matched = groups.some((g) => g.total > 0) || screens.length > 0;
  const states = GROUP_ORDER.map(({ id }) => lists[id].state);
  return {
    groups,
    screens,
    empty: !matched && states.every((s) => s === 'ready'),
    allFailed: !matched && states.every((s) => s === 'error'),
    someFailed: states.some((s) => s === 'error'),
  };
}

const PLATE_QUERY = /^(\d{2})\s*([a-zçğıiöşü]{1,3})\s*(\d{2,4})$/iu;

/** A query that looks like a plate, written as the vehicle form wants it ("34 ABC 12"). */
export function plateFromQuery(query: string): string | null {
  const m = PLATE_QUERY.exec(query.trim());
  return m ? `${m[1]} ${trUpper(m[2]!)} ${m[3]}` : null;
}

const join = (...parts: (string | null | undefined)[]) => parts.filter((p) => p && p.trim() !== '').join(' · ');

export function customerRecord(c: { publicId: string; name: string; phone: string | null }): PaletteRecord {
  const fields = [c.name];
  if (c.phone) {
    fields.push(c.phone);
    if (c.phone.startsWith('+90')) fields.push(`0${c.phone.slice(3)}`);
  }
  return { group: 'customers', id: c.publicId, title: c.name, detail: c.phone ?? '', status: null, fields };
}

export function vehicleRecord(v: { publicId: string; plate: string; brand: string; model: string; customer: string | null }): PaletteRecord {
  const brandModel = [v.brand, v.model].filter(Boolean).join(' ');
  return {
    group: 'vehicles',
    id: v.publicId,
    title: formatPlate(v.plate),
    detail: join(brandModel, v.customer),
    status: null,
    fields: [v.plate, brandModel, v.customer ?? ''],
  };
}

export function serviceRecord(s: {
  publicId: string;
  number: string;
  plate: string | null;
  customer: string | null;
  title: string;
  status: string;
  partJob: { partType: string | null; broughtBy: string | null } | null;
}): PaletteRecord {
  const detail = s.partJob ? join('Parça işi', s.partJob.partType, s.customer) : join(s.plate ? formatPlate(s.plate) : null, s.customer);
  const fields = [s.number, (s.partJob ? s.partJob.partType : s.plate) ?? '', s.customer ?? '', s.title];
  if (s.partJob) fields.push(s.partJob.broughtBy ?? '', 'Parça işi');
  return { group: 'services', id: s.publicId, title: s.number, detail, status: statusWord(s.status), fields };
}

export function quoteRecord(q: { publicId: string; number: string; plate: string | null; customer: string | null; status: string }): PaletteRecord {
  return {
    group: 'quotes',
    id: q.publicId,
    title: q.number,
    detail: join(q.plate ? formatPlate(q.plate) : null, q.customer),
    status: statusWord(q.status),
    fields: [q.number, q.plate ?? '', q.customer ?? ''],
  };
}
