import { useLayoutEffect } from 'react';
import { useShell } from '../../foundation/shell/ShellContext';

/** A form's unsaved input also guards leaving the screen, with the form's own leave text. */
export function useShellDirty(dirty: boolean, text: string | null = null): void {
  const { reportDirty } = useShell();
  // At once, so a shortcut pressed right after typing still asks before leaving.
  useLayoutEffect(() => {
    reportDirty(dirty, dirty ? text : null);
  }, [dirty, text, reportDirty]);
  useLayoutEffect(() => () => reportDirty(false), [reportDirty]);
}
