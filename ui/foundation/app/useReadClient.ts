import type { ApiGet } from '../api/request';
import { useScope } from './hooks';
import { useServices } from './services';

/** What a feature's read hooks need: the read function (null in demo mode) and the shop scope. */
export function useReadClient(): { get: ApiGet | null; scope: string } {
  const { apiGet } = useServices();
  return { get: apiGet, scope: useScope() };
}
