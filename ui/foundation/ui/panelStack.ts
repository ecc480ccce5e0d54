/** Escape in a search field that holds text clears the search, not the panel. */
export function escapeBelongsToField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && target.type === 'search' && target.value !== '';
}
