import type { ComponentType } from 'react';
import type { IconName } from '../ui/Icon';
import type { PaletteRecord, PaletteList } from './paletteModel';
import type { DemoRoutes } from '../demo/demoApi';

/**
 * The ids of the screens the shell can show. The shell itself needs the start screen and
 * settings (the account menu opens it); every other screen adds its own id from its
 * `screen.ts` by merging into this interface, so a typo in a navigation target fails the build.
 */
export interface ScreenIds {
  home: true;
  settings: true;
}

export type ScreenId = keyof ScreenIds;

/** What the palette reads to offer a screen's records; `useRead` runs on every shell render. */
export interface PaletteSource {
  /** Group heading, in capitals as the palette shows it. */
  title: string;
  icon: IconName;
  /** Live records; `enabled` is false outside the program and while the palette is closed. */
  useRead(enabled: boolean): { list: PaletteList; retry(): void };
  /** The sample workshop's records, shown outside the program. */
  demo(): PaletteRecord[];
}

export interface ScreenEntry {
  id: ScreenId;
  label: string;
  /** Sidebar group heading; consecutive screens with the same heading share it. */
  group: string | null;
  /** Listed at the foot of the sidebar instead of among the groups. */
  foot: boolean;
  /** Alt+digit */
  shortcut: string | null;
  /** The sidebar holds a search field bound to the screen's query. */
  searchable: boolean;
  icon: IconName;
  /** Usually `lazy(() => import('./XScreen'))`, so each screen is its own chunk. */
  component: ComponentType;
  /** A count shown beside the sidebar entry; called on every shell render, so it must always be a hook call. */
  useBadge?: () => number | null;
  /** The screen's records in the command palette; opening one navigates here with `selectedId`. */
  palette?: PaletteSource;
  /** Outside the program: the title of a sample record this screen was asked to open. */
  demoTitle?: (id: string) => string | null;
  /** In-memory answers for this screen's reads and writes outside the program. */
  demo?: readonly DemoRoutes[];
}

export function badgeText(count: number | null): string | null {
  if (count === null || count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}
