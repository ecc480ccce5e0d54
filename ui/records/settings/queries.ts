import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { getSettings } from './api';

export const settingsKeys = {
  shop: (scope: string) => queryKey('settings', scope),
  rules: (scope: string) => queryKey('business-rules', scope),
  quota: (scope: string) => queryKey('export-quota', scope),
  imports: (scope: string) => queryKey('data-imports', scope),
  importOne: (scope: string, id: string) => queryKey('data-import', scope, { id }),
};

export function useShopSettings() {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: settingsKeys.shop(scope),
    queryFn: () => getSettings(requireGet(get)),
    enabled: get !== null,
  });
}
