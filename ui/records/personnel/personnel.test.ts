import { describe, expect, it } from 'vitest';
import type { ListedMember, PermissionItem, PermissionSheet } from './api';
import { judgeListCheck, PendingAddStore } from './pendingAdd';
import {
  changeAllowed,
  filterMembers,
  findByPhone,
  hoursMinutes,
  isLocked,
  isOn,
  nationalPhone,
  possessive,
  scopeChange,
  switchChange,
  templateEntries,
  templateScope,
  templateSwitch,
  todayByMember,
} from './rules';

const member = (over: Partial<ListedMember>): ListedMember => ({
  membershipId: 'm1',
  userPublicId: 'u1',
  displayName: 'Ahmet Yılmaz',
  phone: '+905320001102',
  email: null,
  role: 'MECHANIC',
  status: 'ACTIVE',
  isMainOwner: false,
  isCurrentUser: false,
  joinedAt: null,
  phoneVerifiedAt: null,
  phoneFirstVerifiedAt: null,
  formerStaffRole: null,
  hasCustomPermissions: false,
  ...over,
});

const item = (over: Partial<PermissionItem>): PermissionItem => ({
  permission: 'SERVICE_EDIT',
  label: 'Servis düzenle',
  note: null,
  selection: 'DEFAULT',
  roleAllowed: true,
  roleDefaultLabel: null,
  overrideLabel: null,
  customized: false,
  canGrant: true,
  scoped: false,
  scopeChoices: null,
  roleScope: null,
  grantScope: null,
  selectedScope: null,
  ...over,
});

const scoped = (over: Partial<PermissionItem> = {}) =>
  item({
    permission: 'SERVICE_VIEW',
    scoped: true,
    scopeChoices: [
      { scope: 'ALL', label: 'Tümü' },
      { scope: 'ASSIGNED', label: 'Atananlar' },
    ],
    roleScope: 'ASSIGNED',
    ...over,
  });

describe('possessive', () => {
  it.each([
    ['Ahmet', 'Ahmet’in'],
    ['Ayşe', 'Ayşe’nin'],
    ['Kaya', 'Kaya’nın'],
    ['Ayşe Kaya', 'Ayşe Kaya’nın'],
    ['Ömür', 'Ömür’ün'],
    ['Oğuz', 'Oğuz’un'],
    ['Ürkü', 'Ürkü’nün'],
    ['Brt', 'Brt’in'],
    ['İLKER', 'İLKER’in'],
  ])('%s → %s', (name, out) => expect(possessive(name)).toBe(out));
});

describe('members', () => {
  const list = [
    member({ membershipId: 'a', displayName: 'Ahmet Yılmaz', phone: '+905320001102' }),
    member({ membershipId: 'b', displayName: 'İsmail Işık', phone: '905320001199', status: 'INVITED' }),
    member({ membershipId: 'c', displayName: 'Zeynep Ak', phone: null, role: 'OWNER' }),
  ];

  it.each([
    ['0532 000 11 02', 'a'],
    ['5320001102', 'a'],
    ['+90 532 000 11 99', 'b'], // stored without "+"
    ['05320001199', 'b'],
    ['0532 000 11 03', null],
    ['abc', null],
  ])('phone %s is listed as %s', (typed, id) => expect(findByPhone(list, typed)?.membershipId ?? null).toBe(id));

  it.each([
    ['all', '', ['a', 'b', 'c']],
    ['active', '', ['a', 'c']],
    ['invited', '', ['b']],
    ['all', 'İSM', ['b']], // Turkish lower case of "İ" and "I"
    ['all', 'IŞIK', ['b']],
    ['all', '0532 000 11', ['a', 'b']],
    ['all', '11', []], // two digits are not a phone search
    ['invited', 'ahmet', []], // the status filter applies first
  ] as const)('filter %s / %s', (status, text, ids) => expect(filterMembers(list, status, text).map((m) => m.membershipId)).toEqual(ids));

  it('shows national phones with a leading zero', () => {
    expect(nationalPhone('+905320001102')).toBe('0532 000 11 02');
    expect(nationalPhone('905320001199')).toBe('0532 000 11 99');
    expect(nationalPhone('+4915112345678')).toBe('+4915112345678');
    expect(nationalPhone(null)).toBe('—');
  });

  it('sums today per member', () => {
    const row = (u: string, minutes: number, open: boolean, checkIn: string | null) => ({
      userPublicId: u,
      fullName: u,
      role: 'MECHANIC' as const,
      status: 'ACTIVE' as const,
      sessionPublicId: checkIn ? 's' : null,
      checkInAt: checkIn,
      checkOutAt: null,
      openSince: null,
      open: open ? { publicId: 's', startedAt: checkIn! } : null,
      completedMinutes: minutes,
      corrected: false,
    });
    const t = todayByMember([row('x', 90, false, '2026-01-01T06:00:00Z'), row('x', 5, true, '2026-01-01T12:00:00Z'), row('y', 0, false, null)]);
    expect(t.get('x')).toEqual({ minutes: 95, open: true, checkIns: 2 });
    expect(t.get('y')).toEqual({ minutes: 0, open: false, checkIns: 0 });
    expect(hoursMinutes(95)).toBe('01:35');
    expect(hoursMinutes(0)).toBe('00:00');
    expect(hoursMinutes(6000)).toBe('100:00');
  });
});

describe('permission switches', () => {
  it.each([
    ['off while the role allows → DENY', item({}), false, 'DENY'],
    ['on again → DEFAULT', item({ selection: 'DENY' }), true, 'DEFAULT'],
    ['on while the role forbids → GRANT', item({ roleAllowed: false }), true, 'GRANT'],
    ['off a grant the role forbids → DEFAULT', item({ roleAllowed: false, selection: 'GRANT' }), false, 'DEFAULT'],
    ['same state → nothing', item({}), true, null],
    ['locked → nothing', item({ roleAllowed: false, canGrant: false }), true, null],
  ])('%s', (_name, it_, on, effect) => expect(switchChange(it_, on)?.effect ?? null).toBe(effect));

  it('reads on and locked states', () => {
    expect(isOn(item({ selection: 'DEFAULT', roleAllowed: false }))).toBe(false);
    expect(isOn(item({ selection: 'GRANT', roleAllowed: false }))).toBe(true);
    expect(isLocked(item({ canGrant: false, roleAllowed: true }))).toBe(false);
  });

  it('changes a scope only to another valid choice of a shown scope', () => {
    expect(scopeChange(scoped(), 'ALL')).toEqual({ permission: 'SERVICE_VIEW', effect: 'GRANT', scope: 'ALL' });
    expect(scopeChange(scoped(), 'ASSIGNED')).toBeNull(); // the role's scope is the current one
    expect(scopeChange(scoped({ selectedScope: 'ALL' }), 'ALL')).toBeNull();
    expect(scopeChange(scoped(), 'CREATED_BY_ME')).toBeNull(); // not a choice
    expect(scopeChange(scoped({ selection: 'DENY' }), 'ALL')).toBeNull(); // not granted: hidden
  });

  it('refuses a change the sheet would not offer', () => {
    const sheet: PermissionSheet = {
      editable: true,
      hasCustomPermissions: false,
      member: { membershipId: 'm1', displayName: 'A', roleLabel: 'Personel', isMainOwner: false },
      ownership: null,
      groups: [{ id: 'g', label: 'G', items: [item({ canGrant: false }), scoped()] }],
    };
    expect(changeAllowed(sheet, { permission: 'SERVICE_EDIT', effect: 'DENY' })).toBe(true);
    expect(changeAllowed(sheet, { permission: 'SERVICE_EDIT', effect: 'GRANT' })).toBe(false);
    expect(changeAllowed(sheet, { permission: 'NOPE', effect: 'DENY' })).toBe(false);
    expect(changeAllowed(sheet, { permission: 'SERVICE_VIEW', effect: 'GRANT', scope: 'CREATED_BY_ME' })).toBe(false);
    expect(changeAllowed({ ...sheet, editable: false }, { permission: 'SERVICE_EDIT', effect: 'DENY' })).toBe(false);
  });
});

describe('role template', () => {
  const groups = [{ id: 'g', label: 'G', items: [item({}), item({ permission: 'STOCK_MANAGE', roleAllowed: false }), scoped()] }];

  it('sends the whole definition with overrides applied', () => {
    let o = templateSwitch({}, groups[0]!.items[0]!, false);
    o = templateSwitch(o, groups[0]!.items[1]!, true);
    o = templateScope(o, groups[0]!.items[2]!, 'ALL');
    expect(templateEntries(groups, o)).toEqual([
      { permission: 'SERVICE_EDIT', effect: 'DENY' },
      { permission: 'STOCK_MANAGE', effect: 'GRANT' },
      { permission: 'SERVICE_VIEW', effect: 'GRANT', scope: 'ALL' },
    ]);
  });

  it('drops an override that returns to the role', () => {
    const a = templateSwitch({}, groups[0]!.items[0]!, false);
    expect(templateSwitch(a, groups[0]!.items[0]!, true)).toEqual({});
    expect(templateScope({ SERVICE_VIEW: { effect: 'GRANT', scope: 'ALL' } }, groups[0]!.items[2]!, 'ASSIGNED')).toEqual({});
    // With no scope of its own the role stands on the first choice.
    const none = scoped({ roleScope: 'NONE' });
    expect(templateScope({}, none, 'ALL')).toEqual({});
    expect(templateEntries([{ id: 'g', label: 'G', items: [none] }], {})).toEqual([{ permission: 'SERVICE_VIEW', effect: 'GRANT' }]);
  });
});

describe('pending add', () => {
  const values = { firstName: 'Ali', lastName: 'Kaya', phone: '5320001105' };

  it('blocks a second add until the first is settled', () => {
    const s = new PendingAddStore();
    expect(s.begin(values, '+905320001105', 0)).toBe(true);
    expect(s.begin(values, '+905320001105', 1)).toBe(false);
    s.failed({ kind: 'network', status: null, message: 'x' });
    expect(s.current?.state).toBe('unknown');
    expect(s.begin(values, '+905320001105', 2)).toBe(false);
    s.clear();
    expect(s.begin(values, '+905320001105', 3)).toBe(true);
    s.failed({ kind: 'http', status: 400, message: 'x' });
    expect(s.current).toBeNull();
  });

  it.each([
    [true, 'pending', 0, 'found'],
    [false, 'unknown', 10_000, 'wait'],
    [false, 'unknown', 31_000, 'absent'],
    [false, 'done', 1_000, 'absent'],
  ] as const)('list check found=%s state=%s after %d ms → %s', (found, state, after, out) => {
    expect(judgeListCheck(found, { state, values, phone: '+905320001105', startedAt: 0 }, after)).toBe(out);
  });
});

describe('the sample staff', () => {
  it('answers every personnel read its own description accepts', async () => {
    const api = await import('./api');
    const { personnelDemo } = await import('./demo');
    const get = (path: string, query = {}) => personnelDemo.get!(path, query);
    const { members } = api.membersSchema.parse(await get('/api/shop/members'));
    api.attendanceDaySchema.parse(await get('/api/attendance/today'));
    api.employeeSessionsSchema.parse(await get(`/api/attendance/employees/${members[1]!.userPublicId}/sessions`));
    api.personnelAnalyticsSchema.parse(await get('/api/personnel-analytics', { period: 'THIS_MONTH' }));
    api.roleTemplateSchema.parse(await get('/api/shop/role-permission-templates/MECHANIC'));
    const sheet = api.permissionSheetSchema.parse(await get(`/api/shop/members/${members[1]!.membershipId}/permissions`));
    expect(sheet.editable).toBe(true);
  });
});
