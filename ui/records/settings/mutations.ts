import { z } from 'zod';
import { meSchema, type Me } from '../../foundation/api/me';
import type { ApiWrite } from '../../foundation/api/request';
import { checkBody, parseAnswer } from '../../foundation/api/validate';
import { hasUnsafeCharacters } from '../../foundation/format/text';

const namePart = z
  .string()
  .transform((s) => s.trim())
  .refine((s) => s.length >= 1 && s.length <= 80 && !hasUnsafeCharacters(s));

export const profileBodySchema = z.object({ firstName: namePart, lastName: namePart }).strict();

export async function updateProfile(write: ApiWrite, body: { firstName: string; lastName: string }): Promise<Me> {
  const checked = checkBody(profileBodySchema, body);
  return parseAnswer(meSchema, await write('PATCH', '/api/auth/me/profile', checked));
}
