import type { IconName } from '../ui/Icon';
import type { ScreenId } from './screens';

export const SCREEN_ICONS: Record<ScreenId, IconName> = {
  home: 'home',
  customers: 'users',
  vehicles: 'car',
  quotes: 'quote',
  services: 'wrench',
  maintenance: 'calendar',
  stock: 'box',
  finance: 'wallet',
  reports: 'chart',
  personnel: 'badge',
  notifications: 'bell',
  settings: 'settings',
};
