import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { financeDemo } from './demo';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    finance: true;
  }
}

export const financeScreen: ScreenEntry = {
  id: 'finance',
  label: 'Finans',
  group: 'İşletme yönetimi',
  foot: false,
  shortcut: null,
  searchable: true,
  icon: 'wallet',
  component: lazy(() => import('./FinanceScreen')),
  demo: [financeDemo],
};
