import { useQuery } from '@tanstack/react-query';
import { useScope } from '../../foundation/app/hooks';
import { queryKey } from '../../foundation/cache/keys';
import type { Service } from '../services/api';
import { useServiceClients } from './clients';
import { demoServiceRecord, registerDemoService } from './demo';

/**
 * The record a section shows. Inside the program it is the workspace's own record; in demo
 * mode the sample workshop keeps the amounts and payments, so its copy is the current one.
 */
export function useLiveRecord(record: Service): Service {
  const { demo } = useServiceClients();
  const scope = useScope();
  if (demo) registerDemoService(record);
  const q = useQuery({
    queryKey: queryKey('service-demo', scope, { id: record.publicId }),
    queryFn: async () => demoServiceRecord(record.publicId) ?? record,
    enabled: demo,
    staleTime: 0,
  });
  return demo ? (q.data ?? demoServiceRecord(record.publicId) ?? record) : record;
}
