import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { reportsDemo } from './demo';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    reports: true;
  }
}

export const reportsScreen: ScreenEntry = {
  id: 'reports',
  label: 'Raporlar',
  group: 'İşletme yönetimi',
  foot: false,
  shortcut: null,
  searchable: false,
  icon: 'chart',
  component: lazy(() => import('./ReportsScreen')),
  demo: [reportsDemo],
};
