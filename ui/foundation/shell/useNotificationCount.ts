import { useServices } from '../app/services';
import { demoUnreadCount } from '../demo/data';
import { useAttentionCount } from '../../operations/notifications/queries';

/** In demo mode the badge counts the unread sample notifications. */
export function useNotificationCount(): number | null {
  const { apiGet } = useServices();
  const live = useAttentionCount();
  return apiGet === null ? demoUnreadCount() : live;
}
