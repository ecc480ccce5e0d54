import { createContext, useContext } from 'react';
import type { DemoRoutes } from '../demo/demoApi';
import type { FormHandlers } from './forms';
import type { ScreenEntry, ScreenId } from './screens';

/**
 * Every screen the shell can show, composed once at the app's top. The shell knows screens
 * only through this, so the shell never imports a screen and a new screen is its own
 * `screen.ts` plus one line where the app lists them.
 */
export interface ScreenRegistry {
  /** Sidebar order. */
  screens: readonly ScreenEntry[];
  /** Screens whose records the palette offers, in the palette's group order. */
  paletteGroups: readonly ScreenEntry[];
  forms: FormHandlers;
  demoRoutes: readonly DemoRoutes[];
  entry(id: ScreenId): ScreenEntry;
  byShortcut(digit: string): ScreenEntry | undefined;
}

export interface RegistryParts {
  screens: readonly ScreenEntry[];
  paletteOrder: readonly ScreenId[];
  forms?: FormHandlers;
  /** Demo answers that belong to no one screen. */
  demoRoutes?: readonly DemoRoutes[];
}

/** Refuses a registry a user would trip over: two screens under one id or one shortcut, a palette group without a list. */
export function createRegistry(parts: RegistryParts): ScreenRegistry {
  const byId = new Map<ScreenId, ScreenEntry>();
  const shortcuts = new Set<string>();
  for (const s of parts.screens) {
    if (byId.has(s.id)) throw new Error(`screen registered twice: ${s.id}`);
    byId.set(s.id, s);
    if (s.shortcut !== null) {
      if (!/^[0-9]$/.test(s.shortcut) || shortcuts.has(s.shortcut)) throw new Error(`shortcut Alt+${s.shortcut} unusable for ${s.id}`);
      shortcuts.add(s.shortcut);
    }
  }
  for (const needed of ['home', 'settings'] as const) if (!byId.has(needed)) throw new Error(`the shell needs the ${needed} screen`);
  const paletteGroups = parts.paletteOrder.map((id) => {
    const s = byId.get(id);
    if (!s?.palette) throw new Error(`palette group without records: ${id}`);
    return s;
  });
  const unlisted = parts.screens.find((s) => s.palette && !parts.paletteOrder.includes(s.id));
  if (unlisted) throw new Error(`palette records not placed in the palette order: ${unlisted.id}`);
  return {
    screens: parts.screens,
    paletteGroups,
    forms: parts.forms ?? {},
    demoRoutes: [...(parts.demoRoutes ?? []), ...parts.screens.flatMap((s) => s.demo ?? [])],
    entry: (id) => byId.get(id)!,
    byShortcut: (digit) => parts.screens.find((s) => s.shortcut === digit),
  };
}

export const RegistryContext = createContext<ScreenRegistry | null>(null);

export function useRegistry(): ScreenRegistry {
  const r = useContext(RegistryContext);
  if (!r) throw new Error('screen registry missing');
  return r;
}
