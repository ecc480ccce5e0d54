import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { useServices } from '../../foundation/app/services';
import { attentionCount, getNotifications, type Notifications } from './api';
import { demoUnreadCount } from './demo';

export const notificationKeys = {
  all: (scope: string) => queryKey('notifications', scope),
};

/** The screen and the sidebar badge share this one read. */
export function useNotifications<T = Notifications>(select?: (n: Notifications) => T) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: notificationKeys.all(scope),
    queryFn: () => getNotifications(requireGet(get)),
    enabled: get !== null,
    select,
  });
}

export function useAttentionCount(): number | null {
  return useNotifications(attentionCount).data ?? null;
}

/** The sidebar's count: unread notifications, or the sample workshop's outside the program. */
export function useUnreadBadge(): number | null {
  const { apiGet } = useServices();
  const live = useAttentionCount();
  return apiGet === null ? demoUnreadCount() : live;
}
