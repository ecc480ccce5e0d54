import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { settingsDemo } from './demo';

export const settingsScreen: ScreenEntry = {
  id: 'settings',
  label: 'Ayarlar',
  group: null,
  foot: true,
  shortcut: '6',
  searchable: false,
  icon: 'settings',
  component: lazy(() => import('./SettingsScreen')),
  demo: [settingsDemo],
};
