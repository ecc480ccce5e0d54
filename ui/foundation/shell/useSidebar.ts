import { useCallback, useEffect, useRef, useState } from 'react';
import { isCollapsed, isWide, readSidebar, safeLocalStorage, writeSidebar, type SidebarStored } from './sidebarState';

/** Width class, stored choice and the narrow-window overlay of the sidebar. */
export function useSidebar(userId: string | null) {
  const store = useRef(safeLocalStorage()).current;
  const [wide, setWide] = useState(() => isWide(window.innerWidth));
  const [stored, setStored] = useState<SidebarStored>(() => readSidebar(store, userId));
  const [overlay, setOverlay] = useState(false);
  const pendingForUser = useRef<SidebarStored | null>(null);

  useEffect(() => {
    const onResize = () => setWide(isWide(window.innerWidth));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // Crossing the width line closes any overlay.
  useEffect(() => setOverlay(false), [wide]);

  useEffect(() => {
    // A choice made before the user was known belongs to that user too.
    if (userId && pendingForUser.current) {
      writeSidebar(store, userId, pendingForUser.current);
      pendingForUser.current = null;
    }
    setStored(readSidebar(store, userId));
  }, [store, userId]);

  const toggle = useCallback(() => {
    if (overlay) return setOverlay(false);
    if (!wide) return setOverlay(true);
    const next: SidebarStored = stored === 'collapsed' ? 'open' : 'collapsed';
    setStored(next);
    writeSidebar(store, userId, next);
    if (!userId) pendingForUser.current = next;
  }, [overlay, wide, stored, store, userId]);

  return { wide, collapsed: isCollapsed(wide, stored), overlay, setOverlay, toggle };
}
