import { KEEP_LIVE_ATTR } from './layerStack';

// One polite region for short confirmations ("Kopyalandı"). A region created together with its
// text is often not read, so it lives on the page from the first use; it stays live under any
// panel or dialog.
let region: HTMLElement | null = null;

function liveRegion(): HTMLElement {
  if (region?.isConnected) return region;
  region = document.createElement('div');
  region.className = 'sr-only';
  region.setAttribute('aria-live', 'polite');
  region.setAttribute('aria-atomic', 'true');
  region.setAttribute(KEEP_LIVE_ATTR, '');
  document.body.appendChild(region);
  return region;
}

/** Reads a short sentence to a screen reader user without moving focus. */
export function announce(text: string): void {
  const el = liveRegion();
  // The same sentence twice in a row is read twice only if the region changes in between.
  el.textContent = '';
  setTimeout(() => {
    el.textContent = text;
  }, 50);
}
