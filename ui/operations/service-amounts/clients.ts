import { useMemo } from 'react';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { useServices } from '../../foundation/app/services';
import { createPartSearch, type SearchParts } from './api';

export interface ServiceClients {
  get: ApiGet;
  write: ApiWrite;
  searchParts: SearchParts;
  lineVatRule: () => Promise<boolean>;
  demo: boolean;
}

/**
 * The reads and writes the amounts and payment panels use. Outside the program they are
 * answered by the sample workshop's demo routes, so the panels run the same code either way.
 */
export function useServiceClients(): ServiceClients {
  const { apiGet, apiWrite, lineVatRule, demo } = useServices();
  return useMemo(() => {
    const get = apiGet ?? demo.get;
    return {
      get,
      write: apiWrite ?? demo.write,
      searchParts: createPartSearch(get),
      lineVatRule: apiGet ? lineVatRule : async () => false,
      demo: apiGet === null,
    };
  }, [apiGet, apiWrite, lineVatRule, demo]);
}
