import { requireGet } from '../api/requireClient';
import { useQuery } from '@tanstack/react-query';
import { useScope } from '../app/hooks';
import { useServices } from '../app/services';
import { queryKey } from '../cache/keys';
import { demoUnreadCount } from '../demo/data';
import { attentionCount, getNotifications } from '../../operations/notifications/api';

export const notificationsKey = (scope: string) => queryKey('notifications', scope);

/** The sidebar badge shares the notifications read with the notifications screen. */
export function useNotificationCount(): number | null {
  const { apiGet } = useServices();
  const scope = useScope();
  const q = useQuery({
    queryKey: notificationsKey(scope),
    queryFn: () => getNotifications(requireGet(apiGet)),
    enabled: apiGet !== null,
    select: attentionCount,
  });
  if (apiGet === null) return demoUnreadCount();
  return q.data ?? null;
}
