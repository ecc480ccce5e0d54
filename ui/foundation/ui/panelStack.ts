// Escape closes only the panel opened last; panels register in opening order.
const stack: symbol[] = [];

export function pushPanel(): { id: symbol; release: () => void } {
  const id = Symbol('panel');
  stack.push(id);
  return {
    id,
    release: () => {
      const i = stack.indexOf(id);
      if (i >= 0) stack.splice(i, 1);
    },
  };
}

export function isTopPanel(id: symbol): boolean {
  return stack[stack.length - 1] === id;
}

/** Escape in a search field that holds text clears the search, not the panel. */
export function escapeBelongsToField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && target.type === 'search' && target.value !== '';
}
