import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { z } from 'zod';
import { meSchema } from '../foundation/api/me';
import { shopFeaturesSchema } from '../foundation/api/shopFeatures';
import { checkTokenAnswer, readClaims } from '../foundation/session/token';
import { notificationsSchema } from '../operations/notifications/api';
import { quoteListSchema } from '../operations/quotes/api';
import { serviceListSchema } from '../operations/services/api';
import { customerListSchema } from '../records/customers/api';
import { shopSettingsSchema } from '../records/settings/api';
import { vehicleListSchema } from '../records/vehicles/api';
import { FIXED_OTP, OWNER_PHONE, serviceBinary, startService, type RunningService } from './service';

// The service's answers are checked against the UI's own strict descriptions, so neither half
// can drift from the other silently.
const binary = serviceBinary();

describe('Workshop API service answers', () => {
  let service: RunningService;
  let token = '';

  beforeAll(async () => {
    service = await startService(binary);
    const requested = await service.call('POST', '/api/auth/desktop/otp/request', { phone: OWNER_PHONE });
    expect(requested.status).toBeLessThan(300);
    const verified = await service.call('POST', '/api/auth/desktop/otp/verify', { code: FIXED_OTP, phone: OWNER_PHONE });
    expect(verified.status).toBeLessThan(300);
    // The host takes the refresh token out before the page ever sees the answer.
    const { refreshToken, ...forPage } = verified.json as Record<string, unknown>;
    expect(typeof refreshToken).toBe('string');
    token = checkTokenAnswer(forPage).accessToken;
  }, 30_000);

  afterAll(async () => service?.stop());

  it('signs the seeded owner in with an owner token', () => {
    expect(readClaims(token)?.role).toBe('OWNER');
  });

  const reads: [string, string, z.ZodTypeAny][] = [
    ['signed-in user', '/api/auth/me', meSchema],
    ['shop features', '/api/shop/features', shopFeaturesSchema],
    ['shop settings', '/api/shop/settings', shopSettingsSchema],
    ['notifications', '/api/notifications', notificationsSchema],
    ['customers', '/api/customers?limit=100', customerListSchema],
    ['vehicles', '/api/vehicles?limit=100', vehicleListSchema],
    ['services', '/api/service-records?limit=100', serviceListSchema],
    ['services with part jobs', '/api/service-records?limit=100&includeKinds=PART_JOB', serviceListSchema],
    ['quotes', '/api/quotes', quoteListSchema],
  ];

  it.each(reads)('%s match their description', async (_name, path, schema) => {
    const answer = await service.call('GET', path, undefined, token);
    expect(answer.status).toBe(200);
    const parsed = schema.safeParse(answer.json);
    expect(parsed.success ? null : parsed.error.issues.slice(0, 5)).toBeNull();
  });

  it('refuses a read without a token', async () => {
    expect((await service.call('GET', '/api/auth/me')).status).toBe(401);
  });
});
