import { describe, expect, it } from 'vitest';
import { demoPaletteLists } from '../demo/palette';
import { plateFromQuery, rankOf, searchPalette, type PaletteList, type PaletteRecord } from './paletteModel';
import { initialModel, navigate, needsLeaveConfirm } from './screenModel';
import { badgeText, screenByShortcut } from './screens';
import { DEVICE_KEY, isCollapsed, isWide, readSidebar, userKey, writeSidebar, type KeyValueStore } from './sidebarState';

function memoryStore(init: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...init };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v) };
}

describe('sidebar state', () => {
  it.each([
    [1599, 'open', true],
    [1600, 'open', false],
    [1600, 'collapsed', true],
    [1200, 'open', true],
  ] as const)('width %d stored %s → collapsed %s', (width, stored, collapsed) => {
    expect(isCollapsed(isWide(width), stored)).toBe(collapsed);
  });

  it.each([
    ['nothing stored', {}, 'u1', 'open'],
    ['"closed" counts as absent', { [DEVICE_KEY]: 'closed' }, 'u1', 'open'],
    ['device key', { [DEVICE_KEY]: 'collapsed' }, null, 'collapsed'],
    ['user key wins', { [DEVICE_KEY]: 'collapsed', 'velmora.desktop.sidebar.user.u1': 'open' }, 'u1', 'open'],
    ['a user id with a dot is never a key', { [DEVICE_KEY]: 'collapsed', 'velmora.desktop.sidebar.user.u.1': 'open' }, 'u.1', 'collapsed'],
  ])('%s', (_n, init, user, expected) => {
    expect(readSidebar(memoryStore(init as Record<string, string>), user)).toBe(expected);
  });

  it('writes the device key and a valid user key only', () => {
    const store = memoryStore();
    writeSidebar(store, 'a.b', 'collapsed');
    expect(store.data).toEqual({ [DEVICE_KEY]: 'collapsed' });
    writeSidebar(store, 'u1', 'open');
    expect(store.data).toEqual({ [DEVICE_KEY]: 'open', [userKey('u1')!]: 'open' });
  });

  it('survives a storage that throws', () => {
    const broken: KeyValueStore = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    expect(readSidebar(broken, 'u1')).toBe('open');
    expect(() => writeSidebar(broken, 'u1', 'collapsed')).not.toThrow();
  });
});

describe('screens and navigation', () => {
  it('maps Alt+4 to services and Alt+5 to quotes', () => {
    expect(screenByShortcut('4')?.id).toBe('services');
    expect(screenByShortcut('5')?.id).toBe('quotes');
    expect(screenByShortcut('7')).toBeUndefined();
  });

  it.each([
    [0, null],
    [null, null],
    [7, '7'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %s', (n, text) => expect(badgeText(n)).toBe(text));

  it('asks before leaving a dirty screen but not for the current one', () => {
    const dirty = { ...navigate(initialModel(), { screen: 'customers' }), dirty: true as const };
    expect(needsLeaveConfirm(dirty, 'customers')).toBe(false);
    expect(needsLeaveConfirm(dirty, 'home')).toBe(true);
    expect(needsLeaveConfirm({ ...dirty, dirty: false }, 'home')).toBe(false);
  });

  it('navigation resets the request and counts every open', () => {
    const a = navigate(initialModel(), { screen: 'services', open: { filter: 'open' }, query: 'a\u0007b' });
    const b = navigate(a, { screen: 'services', open: { filter: 'open' } });
    expect(a.query).toBe('a b');
    expect(b.openCounter).toBe(a.openCounter + 1);
    expect(navigate(b, { screen: 'home' })).toMatchObject({ open: null, selectedId: null, query: '' });
  });
});

describe('palette search', () => {
  const lists = demoPaletteLists();

  it('finds a vehicle by its plate typed with spaces and in lower case', () => {
    const r = searchPalette('34 abc', lists);
    expect(r.groups.find((g) => g.id === 'vehicles')?.shown.map((x) => x.title)).toEqual(['34 ABC 123']);
  });

  it('ranks prefix matches first, then list order', () => {
    const rec = (id: string, field: string): PaletteRecord => ({ group: 'customers', id, title: id, detail: '', status: null, fields: [field] });
    const l: PaletteList = { state: 'ready', cut: false, records: [rec('a', 'Ali Kaya'), rec('b', 'Kaya Ltd'), rec('c', 'Mert Kaya')] };
    const empty: PaletteList = { state: 'ready', cut: false, records: [] };
    const r = searchPalette('kaya', { customers: l, vehicles: empty, services: empty, quotes: empty });
    expect(r.groups.find((g) => g.id === 'customers')?.shown.map((x) => x.id)).toEqual(['b', 'a', 'c']);
    expect(rankOf('KAYA', l.records[1]!)).toBe(0);
  });

  it('finds a customer by the national form of the phone and Turkish lower case', () => {
    expect(searchPalette('0532 000', lists).groups.find((g) => g.id === 'customers')?.total).toBe(1);
    expect(searchPalette('IBRAHIM', lists).groups.find((g) => g.id === 'customers')?.total).toBe(0);
    expect(searchPalette('İBRAHİM', lists).groups.find((g) => g.id === 'customers')?.total).toBe(1);
  });

  it('tells nothing matched apart from every list failing', () => {
    expect(searchPalette('qqqq', lists)).toMatchObject({ empty: true, allFailed: false });
    const failed: PaletteList = { state: 'error', records: [], cut: false };
    expect(searchPalette('qqqq', { customers: failed, vehicles: failed, services: failed, quotes: failed })).toMatchObject({ empty: false, allFailed: true });
    expect(searchPalette('qqqq', { ...lists, quotes: failed })).toMatchObject({ empty: false, allFailed: false, someFailed: true });
  });

  it('lists matching screens', () => {
    expect(searchPalette('ayar', lists).screens.map((s) => s.id)).toEqual(['settings']);
  });

  it.each([
    ['34abc12', '34 ABC 12'],
    ['34 çş 1234', '34 ÇŞ 1234'],
    ['06 i 99', '06 İ 99'],
    ['34abc1', null],
    ['34abcd12', null],
    ['3abc12', null],
  ])('plate query %s → %s', (q, plate) => expect(plateFromQuery(q)).toBe(plate));
});
