import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { searchForm } from '../../foundation/format/text';
import { DEMO_QUOTES } from '../quotes/demo';
import { DEMO_SERVICE_RECORDS } from '../services/demo';

// The home reads of the sample workshop that no other screen answers: the counts and the open
// services, searched on the client as the service would.
export const homeDemo: DemoRoutes = {
  get(path, query) {
    const open = DEMO_SERVICE_RECORDS.filter((s) => s.status === 'IN_PROGRESS');
    if (path === '/api/action-counts')
      return {
        activeServiceCount: open.length,
        maintenanceCount: 0,
        outstandingPaymentCount: DEMO_SERVICE_RECORDS.filter((s) => s.status === 'COMPLETED' && (s.remainingAmountCents ?? 0) > 0).length,
        quoteCount: DEMO_QUOTES.filter((q) => q.status === 'WAITING').length,
      };
    if (path === '/api/service-records' && query.status === 'IN_PROGRESS') {
      const q = searchForm(String(query.search ?? ''));
      const items = open.filter((s) => !q || searchForm([s.vehicle?.plateNumber, s.vehicle?.customer?.fullName, s.title, s.serviceNumber].filter(Boolean).join(' ')).includes(q));
      return { items, pagination: { limit: 100, offset: 0, total: items.length } };
    }
    return undefined;
  },
};
