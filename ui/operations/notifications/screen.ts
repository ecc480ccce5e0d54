import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { useUnreadBadge } from './queries';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    notifications: true;
  }
}

export const notificationsScreen: ScreenEntry = {
  id: 'notifications',
  label: 'Bildirimler',
  group: null,
  foot: true,
  shortcut: null,
  searchable: false,
  icon: 'bell',
  component: lazy(() => import('./NotificationsScreen')),
  useBadge: useUnreadBadge,
};
