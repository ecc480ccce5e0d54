import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { stockDemo } from './demo';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    stock: true;
  }
}

export const stockScreen: ScreenEntry = {
  id: 'stock',
  label: 'Stok',
  group: 'Servis yönetimi',
  foot: false,
  shortcut: null,
  searchable: true,
  icon: 'box',
  component: lazy(() => import('./StockScreen')),
  demo: [stockDemo],
};
