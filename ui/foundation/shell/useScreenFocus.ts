import { useEffect } from 'react';
import { layerCount } from '../ui/layerStack';

const HEADING = '#main h1';
// A screen loads lazily; after this long without a heading the move is given up.
const WAIT_MS = 10_000;

/** Puts focus on the screen's heading, so a screen reader reads where the user landed. */
export function focusScreenHeading(): boolean {
  // The screen being left can linger hidden while the next one loads; only a shown heading counts.
  const heading = Array.from(document.querySelectorAll<HTMLElement>(HEADING)).find((h) => h.getClientRects().length > 0);
  if (!heading) return false;
  heading.tabIndex = -1;
  heading.focus();
  return document.activeElement === heading;
}

function screenHoldsFocus(): boolean {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body && !!active.closest('#main') && active.getClientRects().length > 0;
}

/**
 * After sign-in and after every navigation, focus moves to the new screen's heading once it is
 * shown, unless a panel or dialog opened with it (a record picked in the palette), which then
 * holds focus itself. The document title names the screen.
 */
export function useScreenFocus(openCounter: number, screenLabel: string): void {
  useEffect(() => {
    document.title = `${screenLabel} · Velmora`;
  }, [screenLabel]);
  useEffect(() => () => void (document.title = 'Velmora'), []);

  useEffect(() => {
    // Done when a panel or dialog holds focus, or the screen put it somewhere itself (the
    // updates section it was asked to show); else once the heading has it.
    const settle = () => layerCount() > 0 || screenHoldsFocus() || focusScreenHeading();
    if (settle()) return;
    const main = document.getElementById('main');
    if (!main) return;
    const watch = new MutationObserver(() => settle() && stop());
    const timer = setTimeout(() => stop(), WAIT_MS);
    const stop = () => {
      watch.disconnect();
      clearTimeout(timer);
    };
    watch.observe(main, { childList: true, subtree: true });
    return stop;
  }, [openCounter]);
}
