export type ScreenId =
  | 'home'
  | 'customers'
  | 'vehicles'
  | 'quotes'
  | 'services'
  | 'maintenance'
  | 'stock'
  | 'finance'
  | 'reports'
  | 'personnel'
  | 'notifications'
  | 'settings';

export interface ScreenEntry {
  id: ScreenId;
  label: string;
  group: string | null;
  foot: boolean;
  /** Alt+digit */
  shortcut: string | null;
  /** The sidebar holds a search field bound to the screen's query. */
  searchable: boolean;
}

// Sidebar order. Shortcuts follow the owner's daily habit, not the order: Alt+4 is services.
export const SCREENS: readonly ScreenEntry[] = [
  { id: 'home', label: 'Ana Sayfa', group: null, foot: false, shortcut: '1', searchable: false },
  { id: 'customers', label: 'Müşteriler', group: 'Müşteri ve araç', foot: false, shortcut: '2', searchable: true },
  { id: 'vehicles', label: 'Araçlar', group: 'Müşteri ve araç', foot: false, shortcut: '3', searchable: true },
  { id: 'quotes', label: 'Teklifler', group: 'Servis yönetimi', foot: false, shortcut: '5', searchable: true },
  { id: 'services', label: 'Servisler', group: 'Servis yönetimi', foot: false, shortcut: '4', searchable: true },
  { id: 'maintenance', label: 'Bakım', group: 'Servis yönetimi', foot: false, shortcut: null, searchable: true },
  { id: 'stock', label: 'Stok', group: 'Servis yönetimi', foot: false, shortcut: null, searchable: true },
  { id: 'finance', label: 'Finans', group: 'İşletme yönetimi', foot: false, shortcut: null, searchable: true },
  { id: 'reports', label: 'Raporlar', group: 'İşletme yönetimi', foot: false, shortcut: null, searchable: false },
  { id: 'personnel', label: 'Personel', group: 'İşletme yönetimi', foot: false, shortcut: null, searchable: false },
  { id: 'notifications', label: 'Bildirimler', group: null, foot: true, shortcut: null, searchable: false },
  { id: 'settings', label: 'Ayarlar', group: null, foot: true, shortcut: '6', searchable: false },
];

export function screenByShortcut(digit: string): ScreenEntry | undefined {
  return SCREENS.find((s) => s.shortcut === digit);
}

export function screenEntry(id: ScreenId): ScreenEntry {
  return SCREENS.find((s) => s.id === id)!;
}

export function badgeText(count: number | null): string | null {
  if (count === null || count <= 0) return null;
  return count > 99 ? '99+' : String(count);
}
