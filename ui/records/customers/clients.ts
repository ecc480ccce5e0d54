import { useMemo } from 'react';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';

export interface RecordClients {
  get: ApiGet;
  write: ApiWrite;
  scope: string;
  /** Outside the program: the sample workshop answers in memory. */
  demo: boolean;
}

/** Customer and vehicle reads and writes; the same code runs against the sample workshop. */
export function useRecordClients(): RecordClients {
  const { apiGet, apiWrite, demo } = useServices();
  const scope = useScope();
  return useMemo(() => ({ get: apiGet ?? demo.get, write: apiWrite ?? demo.write, scope, demo: apiGet === null }), [apiGet, apiWrite, demo, scope]);
}
