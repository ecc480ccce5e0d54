import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { homeDemo } from './demoRoutes';

export const homeScreen: ScreenEntry = {
  id: 'home',
  label: 'Ana Sayfa',
  group: null,
  foot: false,
  shortcut: '1',
  searchable: false,
  icon: 'home',
  component: lazy(() => import('./HomeScreen')),
  demo: [homeDemo],
};
