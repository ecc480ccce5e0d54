import { useMemo } from 'react';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { useServices } from '../../foundation/app/services';
import { createPartSearch, type SearchParts } from './api';
import { demoGet, demoWrite } from './demoWorkshop';

export interface ServiceClients {
  get: ApiGet;
  write: ApiWrite;
  searchParts: SearchParts;
  lineVatRule: () => Promise<boolean>;
  demo: boolean;
}

/**
 * The reads and writes the amounts and payment panels use. Outside the program they are
 * answered by the in-memory sample workshop, so the panels run the same code either way.
 */
export function useServiceClients(): ServiceClients {
  const { apiGet, apiWrite, lineVatRule } = useServices();
  return useMemo(() => {
    const get = apiGet ?? demoGet;
    return {
      get,
      write: apiWrite ?? demoWrite,
      searchParts: createPartSearch(get),
      lineVatRule: apiGet ? lineVatRule : async () => false,
      demo: apiGet === null,
    };
  }, [apiGet, apiWrite, lineVatRule]);
}
