export type SidebarStored = 'open' | 'collapsed';

export const SIDEBAR_PREFIX = 'velmora.desktop.sidebar.';
export const DEVICE_KEY = `${SIDEBAR_PREFIX}device`;
export const WIDE_MIN = 1600;

const USER_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function userKey(userId: string | null | undefined): string | null {
  return userId && USER_ID.test(userId) ? `${SIDEBAR_PREFIX}user.${userId}` : null;
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function read(store: KeyValueStore | null, key: string | null): SidebarStored | null {
  if (!store || !key) return null;
  try {
    const v = store.getItem(key);
    return v === 'open' || v === 'collapsed' ? v : null;
  } catch {
    return null;
  }
}

/** The user's own choice wins over the machine's; nothing stored means open. */
export function readSidebar(store: KeyValueStore | null, userId: string | null): SidebarStored {
  return read(store, userKey(userId)) ?? read(store, DEVICE_KEY) ?? 'open';
}

export function writeSidebar(store: KeyValueStore | null, userId: string | null, value: SidebarStored): void {
  if (!store) return;
  for (const key of [DEVICE_KEY, userKey(userId)]) {
    if (!key) continue;
    try {
      store.setItem(key, value);
    } catch {
      // A full or locked storage only means the choice is forgotten.
    }
  }
}

export function isWide(innerWidth: number): boolean {
  return innerWidth >= WIDE_MIN;
}

export function isCollapsed(wide: boolean, stored: SidebarStored): boolean {
  return wide ? stored === 'collapsed' : true;
}

export function safeLocalStorage(): KeyValueStore | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
