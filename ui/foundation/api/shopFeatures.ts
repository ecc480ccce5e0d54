import { z } from 'zod';
import type { ApiGet } from './request';
import { parseAnswer } from './validate';

export const shopFeaturesSchema = z.object({ partJobsEnabled: z.boolean() }).strict();
export type ShopFeatures = z.infer<typeof shopFeaturesSchema>;

export async function getShopFeatures(get: ApiGet): Promise<ShopFeatures> {
  return parseAnswer(shopFeaturesSchema, await get('/api/shop/features'));
}
