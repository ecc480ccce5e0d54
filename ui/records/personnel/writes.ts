import { z } from 'zod';
import { bool, str } from '../../foundation/api/fields';
import { BAD_RESPONSE, fail } from '../../foundation/api/problem';
import type { ApiWrite } from '../../foundation/api/request';
import { checkBody, expectSameRecord, parseAnswer, writeId } from '../../foundation/api/validate';
import { hasUnsafeCharacters } from '../../foundation/format/text';
import { memberSchema, memberStatusSchema, memberRoleSchema, PERMISSION_NAME, permissionSheetSchema, roleTemplateSchema, type Member, type PermissionSheet, type RoleTemplate, type Scope } from './api';

const E164 = /^\+[1-9]\d{7,14}$/;
const fullName = z
  .string()
  .transform((s) => s.replace(/\s+/g, ' ').trim())
  .refine((s) => s.length >= 2 && s.length <= 120 && !hasUnsafeCharacters(s));
const phone = z.string().regex(E164);

export interface TemplateEntry {
  permission: string;
  effect: 'GRANT' | 'DENY';
  scope?: Scope;
}

const entrySchema = z
  .object({
    permission: z.string().regex(PERMISSION_NAME),
    effect: z.enum(['GRANT', 'DENY']),
    scope: z.enum(['ALL', 'ASSIGNED', 'CREATED_BY_ME']).optional(),
  })
  .strict()
  .refine((e) => e.scope === undefined || e.effect === 'GRANT');
const entriesSchema = z.array(entrySchema).max(80);

const addBodySchema = z.object({ fullName, phone, roleTemplate: z.object({ entries: entriesSchema }).strict().optional() }).strict();
const patchBodySchema = z
  .object({ displayName: fullName.optional(), phone: phone.optional() })
  .strict()
  .refine((b) => b.displayName !== undefined || b.phone !== undefined);
const codeBodySchema = z.object({ code: z.string().regex(/^\d{6}$/) }).strict();
const permissionBodySchema = z
  .object({ permission: z.string().regex(PERMISSION_NAME), effect: z.enum(['DEFAULT', 'GRANT', 'DENY']), scope: z.enum(['ALL', 'ASSIGNED', 'CREATED_BY_ME']).optional() })
  .strict()
  .refine((b) => b.scope === undefined || b.effect === 'GRANT');

const memberAnswer = z.object({ member: memberSchema, otpSent: bool }).strict();
const verifyAnswer = z.object({ member: memberSchema }).strict();
const otpAnswer = z.object({ otpSent: bool }).strict();
const deactivateAnswer = z.object({ membership: z.object({ membershipId: str, role: memberRoleSchema, status: memberStatusSchema }).strict() }).strict();

export interface MemberAnswer {
  member: Member;
  otpSent: boolean;
}

export async function addMember(write: ApiWrite, body: { fullName: string; phone: string; roleTemplate?: { entries: TemplateEntry[] } }): Promise<MemberAnswer> {
  const checked = checkBody(addBodySchema, body);
  const answer = parseAnswer(memberAnswer, await write('POST', '/api/shop/members', checked));
  if (answer.member.role !== 'MECHANIC' || answer.member.status === 'DISABLED') fail(BAD_RESPONSE);
  return answer;
}

export async function updateMember(write: ApiWrite, membershipId: string, body: { displayName?: string; phone?: string }): Promise<MemberAnswer> {
  const checked = checkBody(patchBodySchema, body);
  const answer = parseAnswer(memberAnswer, await write('PATCH', `/api/shop/members/${writeId(membershipId)}`, checked));
  return expectSameRecord(answer, answer.member.membershipId, membershipId);
}

export async function requestMemberCode(write: ApiWrite, membershipId: string): Promise<boolean> {
  return parseAnswer(otpAnswer, await write('POST', `/api/shop/members/${writeId(membershipId)}/phone-otp/request`, {})).otpSent;
}

export async function verifyMemberCode(write: ApiWrite, membershipId: string, code: string): Promise<Member> {
  const checked = checkBody(codeBodySchema, { code });
  const answer = parseAnswer(verifyAnswer, await write('POST', `/api/shop/members/${writeId(membershipId)}/phone-otp/verify`, checked));
  return expectSameRecord(answer.member, answer.member.membershipId, membershipId);
}

export async function setMemberPermission(
  write: ApiWrite,
  membershipId: string,
  change: { permission: string; effect: 'DEFAULT' | 'GRANT' | 'DENY'; scope?: Scope },
): Promise<PermissionSheet> {
  const checked = checkBody(permissionBodySchema, change);
  const sheet = parseAnswer(permissionSheetSchema, await write('PUT', `/api/shop/members/${writeId(membershipId)}/permissions`, checked));
  return expectSameRecord(sheet, sheet.member.membershipId, membershipId);
}

export async function resetMemberPermissions(write: ApiWrite, membershipId: string): Promise<PermissionSheet> {
  const sheet = parseAnswer(permissionSheetSchema, await write('POST', `/api/shop/members/${writeId(membershipId)}/permissions/reset`, {}));
  return expectSameRecord(sheet, sheet.member.membershipId, membershipId);
}

export async function deactivateMember(write: ApiWrite, membershipId: string): Promise<void> {
  const answer = parseAnswer(deactivateAnswer, await write('POST', `/api/shop/members/${writeId(membershipId)}/deactivate`, {}));
  if (answer.membership.membershipId !== membershipId || answer.membership.status !== 'DISABLED') fail(BAD_RESPONSE);
}

export async function saveRoleTemplate(write: ApiWrite, entries: TemplateEntry[]): Promise<RoleTemplate> {
  const checked = checkBody(z.object({ entries: entriesSchema }).strict(), { entries });
  return parseAnswer(roleTemplateSchema, await write('PUT', '/api/shop/role-permission-templates/MECHANIC', checked));
}
