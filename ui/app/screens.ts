import { lazy } from 'react';
import { createRegistry } from '../foundation/shell/registry';
import { homeScreen } from '../operations/home/screen';
import { financeScreen } from '../operations/finance/screen';
import { notificationsScreen } from '../operations/notifications/screen';
import { quotesScreen } from '../operations/quotes/screen';
import { servicesScreen } from '../operations/services/screen';
import { customersScreen } from '../records/customers/screen';
import { maintenanceScreen } from '../records/maintenance/screen';
import { personnelScreen } from '../records/personnel/screen';
import { reportsScreen } from '../records/reports/screen';
import { settingsScreen } from '../records/settings/screen';
import { stockScreen } from '../records/stock/screen';
import { vehiclesScreen } from '../records/vehicles/screen';

// Sidebar order. Shortcuts follow the owner's daily habit, not the order: Alt+4 is services.
export const SCREEN_REGISTRY = createRegistry({
  screens: [
    homeScreen,
    customersScreen,
    vehiclesScreen,
    quotesScreen,
    servicesScreen,
    maintenanceScreen,
    stockScreen,
    financeScreen,
    reportsScreen,
    personnelScreen,
    notificationsScreen,
    settingsScreen,
  ],
  // A visit is what the owner looks for most, so its records lead the palette.
  paletteOrder: ['services', 'vehicles', 'customers', 'quotes'],
  forms: {
    quote: lazy(() => import('../operations/quotes/QuoteFormRequest')),
    vehicle: lazy(() => import('../records/vehicles/VehicleRequestForm')),
    customer: lazy(() => import('../records/customers/CustomerRequestForm')),
    reminder: lazy(() => import('../records/maintenance/ReminderRequestForm')),
  },
});
