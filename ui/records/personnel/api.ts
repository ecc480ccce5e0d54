import { z } from 'zod';
import { bool, int, str, strN } from '../../foundation/api/fields';
import type { ApiGet } from '../../foundation/api/request';
import { enumParam, parseAnswer, readId } from '../../foundation/api/validate';
import { fail, REQUEST_REFUSED } from '../../foundation/api/problem';
import { isCalendarDay } from '../../foundation/format/dates';

const count = z.number().int().nonnegative();

/** Managers and advisors are shown as staff: the desktop knows only owners and staff. */
export const memberRoleSchema = z.enum(['OWNER', 'MECHANIC', 'MANAGER', 'ADVISOR']).transform((r) => (r === 'OWNER' ? 'OWNER' : 'MECHANIC') as 'OWNER' | 'MECHANIC');
export const memberStatusSchema = z.enum(['ACTIVE', 'INVITED', 'DISABLED']);

const memberShape = {
  membershipId: str,
  userPublicId: str,
  displayName: str,
  phone: strN,
  email: strN,
  role: memberRoleSchema,
  status: memberStatusSchema,
  isMainOwner: bool,
  isCurrentUser: bool,
  joinedAt: strN,
  phoneVerifiedAt: strN,
  phoneFirstVerifiedAt: strN,
  formerStaffRole: z.unknown().transform(() => null),
};

export const memberSchema = z.object(memberShape).strict();
export const listedMemberSchema = z.object({ ...memberShape, hasCustomPermissions: bool }).strict();
export type Member = z.infer<typeof memberSchema>;
export type ListedMember = z.infer<typeof listedMemberSchema>;

export const membersSchema = z.object({ members: z.array(listedMemberSchema) }).strict();

const dayRecord = z.object({ date: str, label: str, timeZone: z.literal('Europe/Istanbul') }).strict();

export const attendanceRowSchema = z
  .object({
    userPublicId: str,
    fullName: str,
    role: memberRoleSchema,
    status: memberStatusSchema,
    sessionPublicId: strN,
    checkInAt: strN,
    checkOutAt: strN,
    openSince: strN,
    open: z.object({ publicId: str, startedAt: str }).strict().nullable(),
    completedMinutes: count,
    corrected: bool,
  })
  .strict();
export type AttendanceRow = z.infer<typeof attendanceRowSchema>;

export const attendanceDaySchema = z
  .object({
    day: dayRecord,
    employees: z.array(attendanceRowSchema),
    totals: z.object({ employeeCount: count, checkInCount: count, checkOutCount: count, openCount: count, completedMinutes: count }).strict(),
  })
  .strict();
export type AttendanceDay = z.infer<typeof attendanceDaySchema>;

const correctionSchema = z
  .object({
    previousStartedAt: strN,
    previousEndedAt: strN,
    nextStartedAt: strN,
    nextEndedAt: strN,
    correctedAt: str,
    correctedByName: strN,
    kind: str,
    reason: strN,
  })
  .strict();

export const sessionSchema = z
  .object({
    publicId: str,
    startedAt: str,
    endedAt: strN,
    endReason: strN,
    completedMinutes: count,
    corrected: bool,
    correctedAt: strN,
    lastCorrection: correctionSchema.nullable(),
  })
  .strict();
export type AttendanceSession = z.infer<typeof sessionSchema>;

export const employeeSessionsSchema = z
  .object({
    employee: z.object({ userPublicId: str, fullName: str, role: memberRoleSchema, status: memberStatusSchema }).strict(),
    range: z.object({ from: dayRecord, to: dayRecord }).strict(),
    sessions: z.array(sessionSchema),
  })
  .strict();
export type EmployeeSessions = z.infer<typeof employeeSessionsSchema>;

export const ANALYTICS_PERIODS = ['THIS_MONTH', 'LAST_MONTH', 'LAST_90_DAYS', 'THIS_YEAR'] as const;
export type AnalyticsPeriod = (typeof ANALYTICS_PERIODS)[number];

export const personnelAnalyticsSchema = z
  .object({
    period: z.object({ from: str, to: str }).strict(),
    members: z.array(
      z
        .object({
          membershipId: str,
          userPublicId: str,
          fullName: str,
          role: memberRoleSchema,
          status: memberStatusSchema,
          completedServiceCount: count,
          inProgressServiceCount: count,
        })
        .strict(),
    ),
    totals: z
      .object({
        activeMemberCount: count,
        invitedMemberCount: count,
        completedServiceCount: count,
        inProgressServiceCount: count,
        laborNetCents: int.optional(),
      })
      .strict(),
    unattributedCompletedCount: count,
    unattributedInProgressCount: count,
    diagnostics: z.object({ missingCompletedAtCount: count }).strict(),
  })
  .strict();
export type PersonnelAnalytics = z.infer<typeof personnelAnalyticsSchema>;

export const PERMISSION_NAME = /^[A-Z][A-Z0-9_]{0,63}$/;
const scopeSchema = z.enum(['ALL', 'ASSIGNED', 'CREATED_BY_ME']);
export type Scope = z.infer<typeof scopeSchema>;
const scopeOrNone = z.enum(['ALL', 'ASSIGNED', 'CREATED_BY_ME', 'NONE']).nullable();

export const permissionItemSchema = z
  .object({
    permission: z.string().regex(PERMISSION_NAME),
    label: str,
    note: strN,
    selection: z.enum(['DEFAULT', 'GRANT', 'DENY']),
    roleAllowed: bool,
    roleDefaultLabel: strN,
    overrideLabel: strN,
    customized: bool,
    canGrant: bool,
    scoped: bool,
    scopeChoices: z.array(z.object({ scope: scopeSchema, label: str }).strict()).nullable(),
    roleScope: scopeOrNone,
    grantScope: scopeOrNone,
    selectedScope: scopeOrNone,
  })
  .strict();
export type PermissionItem = z.infer<typeof permissionItemSchema>;

export const permissionGroupSchema = z.object({ id: str, label: str, items: z.array(permissionItemSchema) }).strict();
export type PermissionGroup = z.infer<typeof permissionGroupSchema>;

export const permissionSheetSchema = z
  .object({
    editable: bool,
    hasCustomPermissions: bool,
    member: z.object({ membershipId: str, displayName: str, roleLabel: str, isMainOwner: bool }).strict(),
    ownership: z
      .object({ title: str, note: str, canRemove: bool, canRevoke: bool, canTransfer: bool, mainOwnerOnly: z.literal(true) })
      .strict()
      .nullable(),
    groups: z.array(permissionGroupSchema),
  })
  .strict();
export type PermissionSheet = z.infer<typeof permissionSheetSchema>;

export const roleTemplateSchema = z
  .object({
    role: z.literal('MECHANIC'),
    roleLabel: str,
    canConfigure: bool,
    configured: bool,
    introduction: strN,
    groups: z.array(permissionGroupSchema),
  })
  .strict();
export type RoleTemplate = z.infer<typeof roleTemplateSchema>;

export async function listMembers(get: ApiGet): Promise<ListedMember[]> {
  return parseAnswer(membersSchema, await get('/api/shop/members')).members;
}

export async function getAttendanceToday(get: ApiGet): Promise<AttendanceDay> {
  return parseAnswer(attendanceDaySchema, await get('/api/attendance/today'));
}

export const BAD_DATE = 'Tarih geçersiz.';

export async function getAttendanceDay(get: ApiGet, date: string): Promise<AttendanceDay> {
  if (!isCalendarDay(date)) fail({ kind: 'http', status: null, message: BAD_DATE });
  return parseAnswer(attendanceDaySchema, await get('/api/attendance/day', { date }));
}

export async function getEmployeeSessions(get: ApiGet, userPublicId: string, range: { from?: string; to?: string } = {}): Promise<EmployeeSessions> {
  for (const d of [range.from, range.to]) if (d !== undefined && !isCalendarDay(d)) fail({ kind: 'http', status: null, message: BAD_DATE });
  const path = `/api/attendance/employees/${readId(userPublicId)}/sessions`;
  return parseAnswer(employeeSessionsSchema, await get(path, { from: range.from, to: range.to }));
}

export async function getPersonnelAnalytics(get: ApiGet, period: AnalyticsPeriod): Promise<PersonnelAnalytics> {
  const p = enumParam(ANALYTICS_PERIODS, period);
  if (p === undefined) fail(REQUEST_REFUSED);
  return parseAnswer(personnelAnalyticsSchema, await get('/api/personnel-analytics', { period: p }));
}

export async function getPermissionSheet(get: ApiGet, membershipId: string): Promise<PermissionSheet> {
  return parseAnswer(permissionSheetSchema, await get(`/api/shop/members/${readId(membershipId)}/permissions`));
}

export async function getRoleTemplate(get: ApiGet): Promise<RoleTemplate> {
  return parseAnswer(roleTemplateSchema, await get('/api/shop/role-permission-templates/MECHANIC'));
}
