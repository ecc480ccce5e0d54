import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { customerPalette } from './palette';
import { DEMO_CUSTOMERS } from './demo';
import { accountDemo } from './accountDemo';
import { customersDemo } from './demoRoutes';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    customers: true;
  }
}

export const customersScreen: ScreenEntry = {
  id: 'customers',
  label: 'Müşteriler',
  group: 'Müşteri ve araç',
  foot: false,
  shortcut: '2',
  searchable: true,
  icon: 'users',
  component: lazy(() => import('./CustomersScreen')),
  palette: customerPalette,
  demoTitle: (id) => DEMO_CUSTOMERS.find((c) => c.publicId === id)?.name ?? null,
  demo: [customersDemo, accountDemo],
};
