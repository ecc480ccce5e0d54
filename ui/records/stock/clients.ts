import { useMemo } from 'react';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';

export interface StockClients {
  get: ApiGet;
  write: ApiWrite;
  scope: string;
  /** Outside the program the sample workshop's shelf answers in memory. */
  demo: boolean;
}

export function useStockClients(): StockClients {
  const { apiGet, apiWrite, demo } = useServices();
  const scope = useScope();
  return useMemo(() => ({ get: apiGet ?? demo.get, write: apiWrite ?? demo.write, scope, demo: apiGet === null }), [apiGet, apiWrite, demo, scope]);
}
