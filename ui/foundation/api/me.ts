import { z } from 'zod';
import { bool, str, strN } from './fields';
import type { ApiGet } from './request';
import { parseAnswer } from './validate';

const ROLE_WORDS = ['OWNER', 'MANAGER', 'ADVISOR', 'MECHANIC'] as const;
export type Role = 'OWNER' | 'MECHANIC';

/** Managers and advisors act with a mechanic's rights on this program. */
export const roleSchema = z.enum(ROLE_WORDS).transform((r): Role => (r === 'OWNER' ? 'OWNER' : 'MECHANIC'));

export const membershipSchema = z
  .object({
    formerStaffRole: z
      .enum(ROLE_WORDS)
      .nullable()
      .transform(() => null),
    id: str,
    isMainOwner: bool,
    permissions: z.array(str),
    quoteAccess: z.object({ delete: bool, ownScope: bool, serviceLink: bool, share: bool }).strict(),
    role: roleSchema,
    status: str,
  })
  .strict();
export type Membership = z.infer<typeof membershipSchema>;

export const meSchema = z
  .object({
    capabilities: z.object({ owner: bool, shop: bool }).strict(),
    emailVerification: z
      .object({
        deliveryEmailMasked: strN,
        message: str,
        required: z.literal(true),
        resendAvailableInSeconds: z.number().finite(),
      })
      .strict()
      .nullable(),
    lastUsedMode: z.enum(['OWNER_MODE', 'SHOP_MODE']).nullable(),
    membership: membershipSchema.nullable(),
    ownerProfile: z.object({ firstName: str, lastName: str, publicId: str }).strict().nullable(),
    shop: z
      .object({
        brandColor: strN,
        id: str,
        logoPreviewUrl: strN,
        logoSource: z.enum(['URL', 'UPLOAD']).nullable(),
        logoUrl: strN,
        name: str,
        publicId: str,
      })
      .strict()
      .nullable(),
    user: z
      .object({
        email: strN,
        emailVerified: bool,
        fullName: str,
        id: str,
        phone: strN,
        phoneVerified: bool,
      })
      .strict(),
  })
  .strict();
export type Me = z.infer<typeof meSchema>;

export async function getMe(get: ApiGet): Promise<Me> {
  return parseAnswer(meSchema, await get('/api/auth/me'));
}

const PERMISSION_WORD = /^[A-Z][A-Z0-9_]{0,63}$/;

/**
 * Whether the signed-in membership may do an action. Most screens accept an empty status as
 * active; those that do not pass `strictStatus`.
 */
export function hasPermission(
  membership: Membership | null | undefined,
  word: string,
  options: { strictStatus?: boolean; ownerSuffices?: boolean } = {},
): boolean {
  if (!membership || !PERMISSION_WORD.test(word)) return false;
  const active = membership.status === 'ACTIVE' || (!options.strictStatus && membership.status === '');
  if (!active) return false;
  if (options.ownerSuffices && membership.role === 'OWNER') return true;
  return membership.permissions.includes(word);
}
