import { useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { PendingAddStore } from './pendingAdd';

const pendingAdds = new WeakMap<object, PendingAddStore>();

/** The reads and writes of this screen: the program's, or the sample workshop's in memory. */
export function usePersonnelClient(): { get: ApiGet; write: ApiWrite | null; scope: string; demo: boolean } {
  const { apiGet, apiWrite, demo } = useServices();
  const scope = useScope();
  if (apiGet) return { get: apiGet, write: apiWrite, scope, demo: false };
  return { get: demo.get, write: demo.write, scope: 'demo', demo: true };
}

/** One pending-add record per session: sign-out forgets it with everything else. */
export function usePendingAdds(): PendingAddStore {
  const services = useServices();
  let store = pendingAdds.get(services);
  if (!store) {
    const created = new PendingAddStore();
    services.onSessionClear(() => created.clear());
    pendingAdds.set(services, created);
    store = created;
  }
  return store;
}
