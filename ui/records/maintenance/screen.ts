import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { maintenanceDemo } from './demoRoutes';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    maintenance: true;
  }
}

export const maintenanceScreen: ScreenEntry = {
  id: 'maintenance',
  label: 'Bakım',
  group: 'Servis yönetimi',
  foot: false,
  shortcut: null,
  searchable: true,
  icon: 'calendar',
  component: lazy(() => import('./MaintenanceScreen')),
  demo: [maintenanceDemo],
};
