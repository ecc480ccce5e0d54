import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { serviceAmountsDemo } from '../service-amounts/demo';
import { demoServiceTitle, servicePalette } from './palette';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    services: true;
  }
}

export const servicesScreen: ScreenEntry = {
  id: 'services',
  label: 'Servisler',
  group: 'Servis yönetimi',
  foot: false,
  shortcut: '4',
  searchable: true,
  icon: 'wrench',
  component: lazy(() => import('./ServicesScreen')),
  palette: servicePalette,
  demoTitle: demoServiceTitle,
  // The visit panel's amounts and payments sections answer from here outside the program.
  demo: [serviceAmountsDemo],
};
