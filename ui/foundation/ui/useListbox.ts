import { useEffect, useId, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';

export interface ListboxOptions {
  /** How many options are shown now. */
  count: number;
  /** Enter on the field, or a click on an option. */
  onPick(index: number): void;
  /** Arrow keys wrap from the last option to the first and back. */
  wrap?: boolean;
  /** When this changes (the typed text) the first option becomes active again. */
  resetKey?: unknown;
}

/**
 * A text field that drives a list of options (a combobox). Focus stays in the field; the
 * highlighted option is exposed through aria-activedescendant, so a screen reader follows the
 * arrows. Spread `fieldProps` on the input, `listProps` on the list and `optionProps(i)` on
 * each option.
 */
export function useListbox({ count, onPick, wrap = false, resetKey }: ListboxOptions) {
  const base = useId();
  const listId = `${base}-list`;
  const [rawActive, setActive] = useState(0);
  const active = count === 0 ? -1 : Math.min(rawActive, count - 1);
  const optionId = (i: number) => `${base}-opt-${i}`;

  useEffect(() => setActive(0), [resetKey]);
  useEffect(() => {
    if (active >= 0) document.getElementById(`${base}-opt-${active}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [active, base]);

  /** Handles the list's keys; answers whether it did, so a caller can chain its own. */
  const onKeyDown = (e: ReactKeyboardEvent): boolean => {
    if (e.nativeEvent.isComposing) return false;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (count === 0) return true;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      const next = active + step;
      setActive(wrap ? (next + count) % count : Math.max(0, Math.min(count - 1, next)));
      return true;
    }
    if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      e.stopPropagation();
      if (!e.repeat && active >= 0) onPick(active);
      return true;
    }
    return false;
  };

  return {
    active,
    setActive,
    listId,
    optionId,
    onKeyDown,
    fieldProps: {
      role: 'combobox' as const,
      'aria-autocomplete': 'list' as const,
      'aria-expanded': count > 0,
      'aria-controls': count > 0 ? listId : undefined,
      'aria-activedescendant': active >= 0 ? optionId(active) : undefined,
      onKeyDown: (e: ReactKeyboardEvent) => void onKeyDown(e),
    },
    listProps: { id: listId, role: 'listbox' as const },
    optionProps: (i: number) => ({
      id: optionId(i),
      role: 'option' as const,
      'aria-selected': i === active,
      'data-active': i === active,
      onMouseMove: () => i !== active && setActive(i),
      // The field keeps focus when an option is clicked.
      onMouseDown: (e: React.MouseEvent) => e.preventDefault(),
      onClick: () => onPick(i),
    }),
  };
}
