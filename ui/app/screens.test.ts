import { describe, expect, it } from 'vitest';
import type { PaletteGroup } from '../foundation/shell/paletteModel';
import { searchPalette } from '../foundation/shell/paletteModel';
import { SCREEN_REGISTRY } from './screens';

// The program's own registry: what the sidebar, the shortcuts and the palette offer.
const demoGroups: PaletteGroup[] = SCREEN_REGISTRY.paletteGroups.map((s) => ({ id: s.id, title: s.palette!.title, list: { state: 'ready', records: s.palette!.demo(), cut: false } }));
const find = (q: string, group: string) => searchPalette(q, demoGroups, SCREEN_REGISTRY.screens).groups.find((g) => g.id === group);

describe('the program\'s screens', () => {
  it('maps Alt+4 to services and Alt+5 to quotes', () => {
    expect(SCREEN_REGISTRY.byShortcut('4')?.id).toBe('services');
    expect(SCREEN_REGISTRY.byShortcut('5')?.id).toBe('quotes');
    expect(SCREEN_REGISTRY.byShortcut('7')).toBeUndefined();
  });

  it('leads the palette with visits', () => {
    expect(SCREEN_REGISTRY.paletteGroups.map((s) => s.id)).toEqual(['services', 'vehicles', 'customers', 'quotes']);
  });

  it('finds a sample vehicle by its plate typed with spaces and in lower case', () => {
    expect(find('34 abc', 'vehicles')?.shown.map((x) => x.title)).toEqual(['34 ABC 123']);
  });

  it('finds a sample customer by the national form of the phone', () => {
    expect(find('0532 000', 'customers')?.total).toBe(1);
  });

  it('names a sample record a screen was asked to open', () => {
    const titles = SCREEN_REGISTRY.screens.map((s) => s.demoTitle?.('demo-veh-1')).filter(Boolean);
    expect(titles).toEqual(['34 ABC 123 · Renault Clio']);
  });
});
