import { createContext, useContext } from 'react';
import type { Dirty, Navigation, ScreenModel } from './screenModel';

export interface ShellApi {
  model: ScreenModel;
  /** Opens a screen; asks first when the current one holds unsaved input. */
  navigate(to: Navigation): void;
  /** A screen reports its unsaved input and, optionally, the text the leave dialog shows. */
  reportDirty(dirty: Dirty, text?: string | null): void;
  setQuery(query: string): void;
  openPalette(): void;
}

export const ShellContext = createContext<ShellApi | null>(null);

export function useShell(): ShellApi {
  const s = useContext(ShellContext);
  if (!s) throw new Error('shell missing');
  return s;
}
