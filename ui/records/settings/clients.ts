import { useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';

/** The settings pages' reads (the sample shop's outside the program) and writes (none there). */
export function useSettingsClient(): { get: ApiGet; write: ApiWrite | null; scope: string } {
  const { apiGet, apiWrite, demo } = useServices();
  const scope = useScope();
  return apiGet ? { get: apiGet, write: apiWrite, scope } : { get: demo.get, write: null, scope: 'demo' };
}
