import { useMemo } from 'react';
import { useServices } from '../app/services';
import type { PaletteGroup, PaletteList, PaletteRecord } from './paletteModel';
import { useRegistry } from './registry';

/** How long a palette list read on first use stays fresh. */
export const PALETTE_FRESH_MS = 60_000;
/** Each list reads at most this many records; a full page is shown as cut. */
export const PALETTE_LIST_LIMIT = 100;

/** The state a query's result shows in the palette. */
export function paletteList(q: { data?: { records: PaletteRecord[]; cut: boolean } | undefined; isError: boolean }): PaletteList {
  if (q.data) return { state: 'ready', records: q.data.records, cut: q.data.cut };
  return { state: q.isError ? 'error' : 'loading', records: [], cut: false };
}

/** Every registered screen's records, read on first use; in demo mode the sample workshop's. */
export function usePaletteLists(enabled: boolean): { groups: PaletteGroup[]; retry: () => void } {
  const { apiGet } = useServices();
  const registry = useRegistry();
  const live = enabled && apiGet !== null;
  // The registry never changes while the program runs, so these calls keep their order.
  const reads = registry.paletteGroups.map((s) => s.palette!.useRead(live));
  const demo = useMemo(
    () =>
      apiGet === null
        ? registry.paletteGroups.map((s): PaletteGroup => ({ id: s.id, title: s.palette!.title, list: { state: 'ready', records: s.palette!.demo(), cut: false } }))
        : null,
    [apiGet, registry],
  );
  if (demo) return { groups: demo, retry: () => undefined };
  return {
    groups: registry.paletteGroups.map((s, i) => ({ id: s.id, title: s.palette!.title, list: reads[i]!.list })),
    retry: () => {
      for (const r of reads) r.retry();
    },
  };
}
