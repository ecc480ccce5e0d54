import { useEffect, type RefObject } from 'react';
import { pushLayer } from './layerStack';

/**
 * While mounted the element is a modal dialog on the layer stack: everything else is inert,
 * window shortcuts stand down, `initial` takes focus, and focus goes back to where it was when
 * the dialog closes. `root` defaults to the dialog element around `initial`.
 */
export function useModal(initial: RefObject<HTMLElement | null>, root?: RefObject<HTMLElement | null>): void {
  // Focus is taken once, on opening.
  useEffect(() => {
    // Without a dialog element around it, the backdrop is the layer: never the lone button,
    // which would leave the rest of the dialog inert.
    const el =
      root?.current ??
      initial.current?.closest<HTMLElement>('[role="dialog"], [role="alertdialog"]') ??
      initial.current?.closest<HTMLElement>('.modal-backdrop') ??
      initial.current?.parentElement ??
      null;
    const layer = el ? pushLayer(el, 'dialog') : null;
    initial.current?.focus();
    return () => layer?.release();
    // Once per opening: a caller's new ref object must not move focus back to the start.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
