import { lazy } from 'react';
import type { ScreenEntry } from '../../foundation/shell/screens';
import { vehiclesDemo } from './demoRoutes';
import { demoVehicleTitle, vehiclePalette } from './palette';

declare module '../../foundation/shell/screens' {
  interface ScreenIds {
    vehicles: true;
  }
}

export const vehiclesScreen: ScreenEntry = {
  id: 'vehicles',
  label: 'Araçlar',
  group: 'Müşteri ve araç',
  foot: false,
  shortcut: '3',
  searchable: true,
  icon: 'car',
  component: lazy(() => import('./VehiclesScreen')),
  palette: vehiclePalette,
  demoTitle: demoVehicleTitle,
  demo: [vehiclesDemo],
};
