import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { personnelDemo } from './demo';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    personnel: true;
  }
}

export const personnelScreen: ScreenEntry = {
  id: 'personnel',
  label: 'Personel',
  group: 'İşletme yönetimi',
  foot: false,
  shortcut: null,
  searchable: false,
  icon: 'badge',
  component: lazy(() => import('./PersonnelScreen')),
  demo: [personnelDemo],
};
