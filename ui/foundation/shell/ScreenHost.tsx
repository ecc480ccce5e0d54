import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { Spinner } from '../ui/Spinner';
import type { ScreenModel } from './screenModel';
import type { ScreenId } from './screens';

// One chunk per screen: the sign-in screen and the shell load without any of them.
const SCREENS: Record<ScreenId, LazyExoticComponent<ComponentType>> = {
  home: lazy(() => import('../../operations/home/HomeScreen')),
  customers: lazy(() => import('../../records/customers/CustomersScreen')),
  vehicles: lazy(() => import('../../records/vehicles/VehiclesScreen')),
  quotes: lazy(() => import('../../operations/quotes/QuotesScreen')),
  services: lazy(() => import('../../operations/services/ServicesScreen')),
  maintenance: lazy(() => import('../../records/maintenance/MaintenanceScreen')),
  stock: lazy(() => import('../../records/stock/StockScreen')),
  finance: lazy(() => import('../../operations/finance/FinanceScreen')),
  reports: lazy(() => import('../../records/reports/ReportsScreen')),
  personnel: lazy(() => import('../../records/personnel/PersonnelScreen')),
  notifications: lazy(() => import('../../operations/notifications/NotificationsScreen')),
  settings: lazy(() => import('../../records/settings/SettingsScreen')),
};

export function ScreenHost({ model }: { model: ScreenModel }) {
  const Screen = SCREENS[model.screen];
  // A new open request (or a forced fresh Settings) recreates the screen, so the same request can be made twice.
  const key = `${model.screen}:${model.open ? model.openCounter : 0}:${model.settings.fresh}`;
  return (
    <Suspense
      fallback={
        <div className="screen-loading" role="status">
          <Spinner />
          <span>Yükleniyor…</span>
        </div>
      }
    >
      <Screen key={key} />
    </Suspense>
  );
}
