import { z } from 'zod';
import { bool, numN, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { parseAnswer } from '../../foundation/api/validate';

export const shopSettingsSchema = z
  .object({
    name: str,
    phone: z.string().regex(/^\+[1-9]\d{7,14}$/).nullable(),
    province: strN,
    district: strN,
    locationAddress: strN,
    locationUpdatedAt: strN,
    latitude: numN,
    longitude: numN,
    localityReadOnly: bool,
    establishedOn: strN,
    brandColor: strN,
    logoUrl: strN,
    logoPreviewUrl: strN,
    logoSource: z.enum(['URL', 'UPLOAD']).nullable(),
  })
  .strict();
export type ShopSettings = z.infer<typeof shopSettingsSchema>;

export async function getSettings(get: ApiGet): Promise<ShopSettings> {
  return parseAnswer(shopSettingsSchema, await get('/api/shop/settings'));
}
