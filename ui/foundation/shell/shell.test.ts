import { describe, expect, it } from 'vitest';
import { plateFromQuery, rankOf, searchPalette, type PaletteGroup, type PaletteList, type PaletteRecord } from './paletteModel';
import { createRegistry } from './registry';
import { initialModel, navigate, needsLeaveConfirm } from './screenModel';
import { badgeText, type ScreenEntry } from './screens';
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

const entry = (id: ScreenEntry['id'], more: Partial<ScreenEntry> = {}): ScreenEntry => ({
  id,
  label: id,
  group: null,
  foot: false,
  shortcut: null,
  searchable: false,
  icon: 'home',
  component: () => null,
  ...more,
});
const withRecords = { title: 'KAYITLAR', icon: 'users' as const, useRead: () => ({ list: { state: 'ready' as const, records: [], cut: false }, retry: () => undefined }), demo: () => [] };

describe('screen registry', () => {
  it('finds screens by shortcut and id', () => {
    const r = createRegistry({ screens: [entry('home', { shortcut: '1' }), entry('settings', { shortcut: '6', foot: true })], paletteOrder: [] });
    expect(r.byShortcut('6')?.id).toBe('settings');
    expect(r.byShortcut('7')).toBeUndefined();
    expect(r.entry('home').shortcut).toBe('1');
  });

  it.each([
    ['a screen registered twice', [entry('home'), entry('settings'), entry('home')], []],
    ['two screens on one shortcut', [entry('home', { shortcut: '1' }), entry('settings', { shortcut: '1' })], []],
    ['a shortcut that is no digit', [entry('home', { shortcut: 'a' }), entry('settings')], []],
    ['no settings screen', [entry('home')], []],
    ['a palette group without records', [entry('home'), entry('settings')], ['home']],
    ['records left out of the palette order', [entry('home', { palette: withRecords }), entry('settings')], []],
  ] as const)('refuses %s', (_n, screens, paletteOrder) => {
    expect(() => createRegistry({ screens, paletteOrder })).toThrow();
  });

  it('collects every screen\'s demo routes after the shared ones', () => {
    const shared = { get: () => 1 };
    const own = { get: () => 2 };
    const r = createRegistry({ screens: [entry('home', { demo: [own] }), entry('settings')], paletteOrder: [], demoRoutes: [shared] });
    expect(r.demoRoutes).toEqual([shared, own]);
  });
});

describe('palette search', () => {
  const rec = (group: ScreenEntry['id'], id: string, ...fields: string[]): PaletteRecord => ({ group, id, title: id, detail: '', status: null, fields });
  const ready = (records: PaletteRecord[]): PaletteList => ({ state: 'ready', cut: false, records });
  const failed: PaletteList = { state: 'error', records: [], cut: false };
  const groups = (a: PaletteList, b: PaletteList): PaletteGroup[] => [
    { id: 'home', title: 'A', list: a },
    { id: 'settings', title: 'B', list: b },
  ];
  const screens = [entry('home', { label: 'Ana Sayfa' }), entry('settings', { label: 'Ayarlar' })];

  it('ranks prefix matches first, then list order', () => {
    const l = ready([rec('home', 'a', 'Ali Kaya'), rec('home', 'b', 'Kaya Ltd'), rec('home', 'c', 'Mert Kaya')]);
    const r = searchPalette('kaya', groups(l, ready([])), screens);
    expect(r.groups.find((g) => g.id === 'home')?.shown.map((x) => x.id)).toEqual(['b', 'a', 'c']);
    expect(rankOf('KAYA', l.records[1]!)).toBe(0);
  });

  it('matches Turkish upper case only with its own dotted letters', () => {
    const l = ready([rec('home', 'i', 'İbrahim Güneş')]);
    expect(searchPalette('IBRAHIM', groups(l, ready([])), screens).groups[0]?.total).toBe(0);
    expect(searchPalette('İBRAHİM', groups(l, ready([])), screens).groups[0]?.total).toBe(1);
  });

  it('tells nothing matched apart from every list failing', () => {
    const some = ready([rec('home', 'a', 'Ali')]);
    expect(searchPalette('qqqq', groups(some, ready([])), screens)).toMatchObject({ empty: true, allFailed: false });
    expect(searchPalette('qqqq', groups(failed, failed), screens)).toMatchObject({ empty: false, allFailed: true });
    expect(searchPalette('qqqq', groups(some, failed), screens)).toMatchObject({ empty: false, allFailed: false, someFailed: true });
  });

  it('lists matching screens', () => {
    expect(searchPalette('ayar', groups(ready([]), ready([])), screens).screens.map((s) => s.id)).toEqual(['settings']);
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
