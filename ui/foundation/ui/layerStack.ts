// Panels, dialogs and the palette are one stack. Whatever lies beneath the top layer is made
// inert (no Tab stop, no click, hidden from assistive technology), so a keyboard user cannot
// wander into a panel that is covered, and a covered button cannot open a third panel.
//
// A detail panel that sits beside its list may be opened as not modal: while it is the only
// layer the page stays live around it. Anything stacked on it is modal again.

export type LayerKind = 'panel' | 'dialog';

interface Layer {
  id: symbol;
  root: HTMLElement;
  kind: LayerKind;
  modal: boolean;
  /** Where focus was when the layer opened; it goes back there when the layer closes. */
  before: HTMLElement | null;
}

export interface LayerHandle {
  id: symbol;
  isTop(): boolean;
  /** Leaves the stack; the layer beneath becomes live again and focus goes back. */
  release(): void;
}

/** Elements that stay live under any layer: the polite announcement regions. */
export const KEEP_LIVE_ATTR = 'data-layer-keep';

const layers: Layer[] = [];
const inerted = new Set<Element>();
let watcher: MutationObserver | null = null;
let pending = false;

export function pushLayer(root: HTMLElement, kind: LayerKind, modal = true): LayerHandle {
  const active = document.activeElement;
  const before = active instanceof HTMLElement && active !== document.body ? active : null;
  const layer: Layer = { id: Symbol(kind), root, kind, modal, before };
  layers.push(layer);
  sync();
  return {
    id: layer.id,
    isTop: () => layers[layers.length - 1] === layer,
    release: () => {
      const i = layers.indexOf(layer);
      if (i < 0) return;
      const wasTop = i === layers.length - 1;
      layers.splice(i, 1);
      // A layer closed under another one (a form closing together with its leave question):
      // the one above was opened from inside it, so it inherits where focus goes back to.
      const above = wasTop ? undefined : layers[i];
      if (above && (!above.before || root.contains(above.before))) above.before = layer.before;
      sync();
      if (wasTop) restoreFocus(layer.before);
    },
  };
}

/** A modal dialog (not a panel) is open: window-level shortcuts stand down. */
export function isDialogOpen(): boolean {
  return layers.some((l) => l.kind === 'dialog');
}

export function topLayerRoot(): HTMLElement | null {
  return layers[layers.length - 1]?.root ?? null;
}

export function layerCount(): number {
  return layers.length;
}

function clear(): void {
  for (const el of inerted) el.removeAttribute('inert');
  inerted.clear();
  watcher?.disconnect();
}

function sync(): void {
  clear();
  const top = layers[layers.length - 1];
  if (!top || (!top.modal && layers.length === 1) || !top.root.isConnected) return;

  const live = new Set<Element>([top.root, ...Array.from(document.querySelectorAll(`[${KEEP_LIVE_ATTR}]`))]);
  const onPath = new Set<Element>();
  for (const el of live) {
    for (let n: Element | null = el; n && n !== document.body; n = n.parentElement) onPath.add(n);
  }
  const ancestors: Element[] = [document.body, ...Array.from(onPath).filter((n) => !live.has(n))];
  for (const parent of ancestors) {
    for (const child of Array.from(parent.children)) {
      if (onPath.has(child) || child.hasAttribute('inert')) continue;
      child.setAttribute('inert', '');
      inerted.add(child);
    }
  }
  // Content that appears beside the path later (a toast, a screen that finished loading) is
  // made inert too; the layer's own subtree is not watched.
  if (typeof MutationObserver !== 'undefined') {
    watcher ??= new MutationObserver(() => {
      if (pending) return;
      pending = true;
      queueMicrotask(() => {
        pending = false;
        sync();
      });
    });
    for (const parent of ancestors) watcher.observe(parent, { childList: true });
  }
}

/**
 * Puts focus back where it was before a layer opened. When that control is gone (the row that
 * opened it was replaced), focus goes to the layer now on top, else to the screen's heading, so
 * it is never dropped on the page.
 */
export function restoreFocus(before: HTMLElement | null): void {
  if (before && before.isConnected && !before.closest('[inert]') && !isDisabled(before)) {
    before.focus();
    if (document.activeElement === before) return;
  }
  const top = topLayerRoot();
  const target = top?.querySelector<HTMLElement>('[data-layer-title]') ?? top ?? document.querySelector<HTMLElement>('#main h1');
  if (target) {
    if (!target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
    target.focus();
  }
}

function isDisabled(el: HTMLElement): boolean {
  return (el as HTMLButtonElement).disabled === true;
}
