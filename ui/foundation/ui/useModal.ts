import { useEffect, type RefObject } from 'react';
import { pushModal } from './modalStack';

/**
 * While mounted the element is a modal: window shortcuts stand down, `initial` takes focus,
 * and focus goes back to where it was when the modal closes.
 */
export function useModal(initial: RefObject<HTMLElement | null>): void {
  // Focus is taken once, on opening.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const release = pushModal();
    initial.current?.focus();
    return () => {
      release();
      if (before && document.contains(before)) before.focus();
    };
  }, []);
}
