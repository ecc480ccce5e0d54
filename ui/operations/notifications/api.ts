import { z } from 'zod';
import { bool, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer } from '../../foundation/api/validate';

export const notificationSchema = z
  .object({
    body: str,
    category: z.enum(['ACCOUNT', 'MAINTENANCE', 'SERVICE']),
    id: str,
    isRead: bool.optional(),
    link: z
      .object({
        kind: z.enum([
          'ACCOUNT_SECURITY',
          'OWNER_ACCOUNT',
          'OWNER_ACTIVE_SERVICE',
          'OWNER_COMPLETED_SERVICE',
          'OWNER_OFFER',
          'OWNER_REMINDERS',
          'OWNER_VEHICLE',
          'OWNER_VEHICLE_ACCESS',
          'SHOP_DATA_IMPORT',
          'SHOP_PERSONNEL',
          'SHOP_REMINDERS',
        ]),
        publicId: str.optional(),
        reminderPublicId: str.optional(),
      })
      .strict()
      .nullable(),
    occurredAt: strN,
    severity: z.enum(['ATTENTION', 'INFO']),
    timeLabel: strN,
    title: str,
  })
  .strict();
export type Notification = z.infer<typeof notificationSchema>;

export const notificationsSchema = z
  .object({ account: z.array(notificationSchema), maintenance: z.array(notificationSchema) })
  .strict();
export type Notifications = z.infer<typeof notificationsSchema>;

export async function getNotifications(get: ApiGet): Promise<Notifications> {
  return parseAnswer(notificationsSchema, await get('/api/notifications'));
}

/** The sidebar badge: attention notifications of both lists. */
export function attentionCount(n: Notifications): number {
  return [...n.account, ...n.maintenance].filter((x) => x.severity === 'ATTENTION').length;
}
