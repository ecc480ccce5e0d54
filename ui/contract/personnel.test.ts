import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiProblemError } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { istanbulDay } from '../foundation/format/dates';
import { ANALYTICS_PERIODS, getAttendanceDay, getAttendanceToday, getEmployeeSessions, getPermissionSheet, getPersonnelAnalytics, getRoleTemplate, listMembers } from '../records/personnel/api';
import { findItem, switchChange, templateEntries } from '../records/personnel/rules';
import { addMember, deactivateMember, requestMemberCode, resetMemberPermissions, saveRoleTemplate, setMemberPermission, updateMember, verifyMemberCode } from '../records/personnel/writes';
import { FIXED_OTP, hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The Personnel screen's reads and writes, through its own descriptions, against the service.
const binary = serviceBinary();
const MECHANIC_PHONE = '+905320001102';

async function refusal(p: Promise<unknown>): Promise<{ status: number | null; code?: string }> {
  try {
    await p;
  } catch (e) {
    if (e instanceof ApiProblemError) return { status: e.problem.status, code: e.problem.code };
    throw e;
  }
  throw new Error('expected a refusal');
}

describe.skipIf(!binary)('personnel against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;

  const signIn = async (phone: string) => {
    await service.call('POST', '/api/auth/desktop/otp/request', { phone });
    const a = await service.call('POST', '/api/auth/desktop/otp/verify', { phone, code: FIXED_OTP });
    expect(a.status, phone).toBe(200);
    return (a.json as { accessToken: string }).accessToken;
  };

  beforeAll(async () => {
    service = await startService(binary!);
    ({ get, write } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);

  afterAll(async () => service?.stop());

  it('lists the sample staff and reads every personnel view', async () => {
    const members = await listMembers(get);
    const mechanic = members.find((m) => m.phone === MECHANIC_PHONE)!;
    expect(mechanic).toMatchObject({ role: 'MECHANIC', status: 'ACTIVE', isCurrentUser: false });
    expect(members.find((m) => m.isCurrentUser)?.role).toBe('OWNER');

    const today = await getAttendanceToday(get);
    expect(today.day.date).toBe(istanbulDay(new Date()));
    expect(today.employees.some((r) => r.userPublicId === mechanic.userPublicId)).toBe(true);
    await getAttendanceDay(get, '2026-01-05');
    const sessions = await getEmployeeSessions(get, mechanic.userPublicId);
    expect(sessions.sessions.length).toBeGreaterThan(0);
    expect(sessions.sessions.some((s) => s.lastCorrection !== null)).toBe(true);
    for (const period of ANALYTICS_PERIODS) await getPersonnelAnalytics(get, period);
    const sheet = await getPermissionSheet(get, mechanic.membershipId);
    expect(sheet.editable).toBe(true);
    const owner = members.find((m) => m.isCurrentUser)!;
    expect((await getPermissionSheet(get, owner.membershipId)).editable).toBe(false);
    expect((await refusal(get('/api/attendance/day', { date: '2026-02-30' }))).status).toBe(400);
  });

  it('adds an employee with the staff role defined once, verifies the phone and refuses a second add', async () => {
    const template = await getRoleTemplate(get);
    expect(template).toMatchObject({ configured: false, canConfigure: true });
    const entries = templateEntries(template.groups, { CUSTOMER_LIST_ALL: { effect: 'GRANT' } });
    const added = await addMember(write, { fullName: '  Deniz   Ak ', phone: '+905320001177', roleTemplate: { entries } });
    expect(added.member).toMatchObject({ displayName: 'Deniz Ak', status: 'INVITED', phoneFirstVerifiedAt: null });
    expect(added.otpSent).toBe(true);
    expect((await getRoleTemplate(get)).configured).toBe(true);

    expect((await refusal(addMember(write, { fullName: 'Deniz Ak', phone: '+905320001177' }))).status).toBe(409);
    expect((await refusal(addMember(write, { fullName: 'Ece Ak', phone: '+905320001178', roleTemplate: { entries } }))).code).toBe('ROLE_TEMPLATE_ALREADY_CONFIGURED');

    const id = added.member.membershipId;
    const renamed = await updateMember(write, id, { displayName: 'Deniz Akın' });
    expect(renamed.member.displayName).toBe('Deniz Akın');
    // A fresh code waits a minute.
    expect((await refusal(requestMemberCode(write, id))).status).toBe(429);
    expect((await refusal(verifyMemberCode(write, id, '000000'))).status).toBe(400);
    const verified = await verifyMemberCode(write, id, FIXED_OTP);
    expect(verified).toMatchObject({ status: 'ACTIVE' });
    expect(verified.phoneFirstVerifiedAt).not.toBeNull();
    // Verified: the name is the employee's own now.
    expect((await refusal(updateMember(write, id, { displayName: 'Başka Ad' }))).status).toBe(409);
    await signIn('+905320001177');
  });

  it('takes a removed right away on the employee’s next request', async () => {
    const mechanic = (await listMembers(get)).find((m) => m.phone === MECHANIC_PHONE)!;
    const token = await signIn(MECHANIC_PHONE);
    const asMechanic = () => service.call('GET', '/api/shop/members', undefined, token);
    expect((await asMechanic()).status).toBe(403);

    let sheet = await getPermissionSheet(get, mechanic.membershipId);
    const invite = findItem(sheet.groups, 'PERSONNEL_INVITE')!;
    sheet = await setMemberPermission(write, mechanic.membershipId, switchChange(invite, true)!);
    expect(sheet.hasCustomPermissions).toBe(true);
    expect((await asMechanic()).status).toBe(200);

    sheet = await resetMemberPermissions(write, mechanic.membershipId);
    expect(sheet.hasCustomPermissions).toBe(false);
    expect((await asMechanic()).status).toBe(403);

    // The staff role's own change reaches members without an override at once too.
    const template = await getRoleTemplate(get);
    await saveRoleTemplate(write, templateEntries(template.groups, { PERSONNEL_INVITE: { effect: 'GRANT' } }));
    expect((await asMechanic()).status).toBe(200);
    await saveRoleTemplate(write, templateEntries(template.groups, {}));
    expect((await asMechanic()).status).toBe(403);

    const owner = findItem(sheet.groups, 'SERVICE_DELETE')!;
    expect(owner.canGrant).toBe(false);
    expect((await refusal(write('PUT', `/api/shop/members/${mechanic.membershipId}/permissions`, { permission: 'SERVICE_DELETE', effect: 'GRANT' }))).status).toBe(403);
  });

  it('closes an employee’s access: the token stops working and attendance ends', async () => {
    const added = await addMember(write, { fullName: 'Kaan Er', phone: '+905320001179' });
    const id = added.member.membershipId;
    await verifyMemberCode(write, id, FIXED_OTP);
    const token = await signIn('+905320001179');
    expect((await service.call('POST', '/api/attendance/check-in', {}, token)).status).toBe(201);
    expect((await service.call('POST', '/api/attendance/check-in', {}, token)).status).toBe(409);
    expect((await getAttendanceToday(get)).employees.find((r) => r.userPublicId === added.member.userPublicId)?.open).not.toBeNull();

    await deactivateMember(write, id);
    expect((await service.call('GET', '/api/attendance/employees/x/sessions', undefined, token)).status).toBe(401);
    expect((await listMembers(get)).some((m) => m.membershipId === id)).toBe(false);
    const sessions = await getEmployeeSessions(get, added.member.userPublicId);
    expect(sessions.sessions[0]?.endReason).toBe('ACCESS_CLOSED');
    // Reopened with the same phone: a new, unverified start.
    const again = await addMember(write, { fullName: 'Kaan Er', phone: '+905320001179' });
    expect(again.member).toMatchObject({ membershipId: id, status: 'INVITED' });
  });
});
