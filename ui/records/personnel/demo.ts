import { ApiProblemError } from '../../foundation/api/problem';
import type { QueryRecord, WriteMethod } from '../../foundation/api/request';
import type { DemoRoutes } from '../../foundation/demo/demoApi';
import { istanbulDay } from '../../foundation/format/dates';

// The sample workshop's staff, answered in memory the way the service answers, so the demo
// walks the same screens, descriptions and rules as the program. Every value is invented.

type Effect = 'GRANT' | 'DENY';
interface DemoItem {
  permission: string;
  label: string;
  roleAllowed: boolean;
  canGrant: boolean;
  scoped?: boolean;
}
interface DemoMember {
  membershipId: string;
  userPublicId: string;
  displayName: string;
  phone: string;
  role: 'OWNER' | 'MECHANIC';
  status: 'ACTIVE' | 'INVITED' | 'DISABLED';
  isMainOwner: boolean;
  isCurrentUser: boolean;
  joinedAt: string;
  verified: boolean;
  overrides: Record<string, { effect: Effect; scope?: string }>;
}

const GROUPS: { id: string; label: string; items: DemoItem[] }[] = [
  {
    id: 'services',
    label: 'Servisler',
    items: [
      { permission: 'SERVICE_VIEW', label: 'Servisleri görüntüleme', roleAllowed: true, canGrant: true, scoped: true },
      { permission: 'SERVICE_CREATE', label: 'Servis başlatma', roleAllowed: true, canGrant: true },
      { permission: 'SERVICE_EDIT', label: 'Servis düzenleme', roleAllowed: true, canGrant: true },
      { permission: 'SERVICE_PAYMENT_MANAGE', label: 'Tahsilat alma', roleAllowed: false, canGrant: true },
      { permission: 'SERVICE_DELETE', label: 'Servis silme', roleAllowed: false, canGrant: false },
    ],
  },
  {
    id: 'records',
    label: 'Müşteri ve araç',
    items: [
      { permission: 'CUSTOMER_LIST_ALL', label: 'Müşterileri görüntüleme', roleAllowed: true, canGrant: true },
      { permission: 'VEHICLE_EDIT', label: 'Araç düzenleme', roleAllowed: true, canGrant: true },
    ],
  },
  {
    id: 'finance',
    label: 'Finans ve stok',
    items: [
      { permission: 'FINANCIAL_SUMMARY_VIEW', label: 'Finans özetini görme', roleAllowed: false, canGrant: true },
      { permission: 'STOCK_MANAGE', label: 'Stok yönetimi', roleAllowed: false, canGrant: true },
    ],
  },
];
const SCOPES = [
  { scope: 'ALL', label: 'Tüm servisler' },
  { scope: 'ASSIGNED', label: 'Atandığı servisler' },
];

const minutesAgo = (n: number) => new Date(Date.now() - n * 60_000).toISOString();

export class DemoPersonnel {
  private members: DemoMember[] = [
    { membershipId: 'demo-mem-1', userPublicId: 'demo-usr-1', displayName: 'Kemal Aydın', phone: '+905320001101', role: 'OWNER', status: 'ACTIVE', isMainOwner: true, isCurrentUser: true, joinedAt: '2023-03-01T08:00:00Z', verified: true, overrides: {} },
    { membershipId: 'demo-mem-2', userPublicId: 'demo-usr-2', displayName: 'Ahmet Yılmaz', phone: '+905320001102', role: 'MECHANIC', status: 'ACTIVE', isMainOwner: false, isCurrentUser: false, joinedAt: '2024-01-15T08:00:00Z', verified: true, overrides: {} },
    { membershipId: 'demo-mem-3', userPublicId: 'demo-usr-3', displayName: 'Ayşe Kaya', phone: '+905320001104', role: 'MECHANIC', status: 'ACTIVE', isMainOwner: false, isCurrentUser: false, joinedAt: '2025-06-02T08:00:00Z', verified: true, overrides: { SERVICE_PAYMENT_MANAGE: { effect: 'GRANT' } } },
    { membershipId: 'demo-mem-4', userPublicId: 'demo-usr-4', displayName: 'Murat Demir', phone: '+905320001106', role: 'MECHANIC', status: 'INVITED', isMainOwner: false, isCurrentUser: false, joinedAt: '2026-01-05T08:00:00Z', verified: false, overrides: {} },
  ];
  private template: Record<string, { effect: Effect; scope?: string }> | null = null;
  private next = 5;


  private find(id: string | undefined): DemoMember {
    const m = this.members.find((x) => x.membershipId === id && x.status !== 'DISABLED');
    if (!m) throw new ApiProblemError({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.' });
    return m;
  }

  private memberRecord(m: DemoMember) {
    return {
      membershipId: m.membershipId,
      userPublicId: m.userPublicId,
      displayName: m.displayName,
      phone: m.phone,
      email: null,
      role: m.role,
      status: m.status,
      isMainOwner: m.isMainOwner,
      isCurrentUser: m.isCurrentUser,
      joinedAt: m.joinedAt,
      phoneVerifiedAt: m.verified ? m.joinedAt : null,
      phoneFirstVerifiedAt: m.verified ? m.joinedAt : null,
      formerStaffRole: null,
    };
  }

  private roleAllows(i: DemoItem): { allowed: boolean; scope: string | null } {
    const t = this.template?.[i.permission];
    if (t) return { allowed: t.effect === 'GRANT', scope: t.scope ?? (i.scoped ? 'ASSIGNED' : null) };
    return { allowed: i.roleAllowed, scope: i.scoped ? 'ASSIGNED' : null };
  }

  private items(overrides: Record<string, { effect: Effect; scope?: string }>, owner: boolean) {
    return GROUPS.map((g) => ({
      id: g.id,
      label: g.label,
      items: g.items.map((i) => {
        const role = owner ? { allowed: true, scope: i.scoped ? 'ALL' : null } : this.roleAllows(i);
        const o = owner ? undefined : overrides[i.permission];
        return {
          permission: i.permission,
          label: i.label,
          note: i.canGrant ? null : 'Yalnız işletme sahibi yapabilir.',
          selection: o ? o.effect : 'DEFAULT',
          roleAllowed: role.allowed,
          roleDefaultLabel: role.allowed ? 'Rolde açık' : 'Rolde kapalı',
          overrideLabel: o ? (o.effect === 'GRANT' ? 'Bu kişiye açık' : 'Bu kişiye kapalı') : null,
          customized: o !== undefined,
          canGrant: i.canGrant && !owner,
          scoped: i.scoped === true,
          scopeChoices: i.scoped ? SCOPES : null,
          roleScope: role.scope,
          grantScope: o?.scope ?? null,
          selectedScope: o?.scope ?? null,
        };
      }),
    }));
  }

  private sheet(m: DemoMember) {
    const owner = m.role === 'OWNER';
    return {
      editable: !owner && !m.isCurrentUser,
      hasCustomPermissions: Object.keys(m.overrides).length > 0,
      member: { membershipId: m.membershipId, displayName: m.displayName, roleLabel: owner ? 'Sahip' : 'Personel', isMainOwner: m.isMainOwner },
      ownership: null,
      groups: this.items(m.overrides, owner),
    };
  }

  private templateRecord() {
    return {
      role: 'MECHANIC',
      roleLabel: 'Personel',
      canConfigure: true,
      configured: this.template !== null,
      introduction: null,
      groups: this.items({}, false),
    };
  }

  private dayRecord(date: string) {
    const label = new Intl.DateTimeFormat('tr-TR', { timeZone: 'Europe/Istanbul', day: 'numeric', month: 'long', weekday: 'long' }).format(new Date(`${date}T12:00:00Z`));
    return { date, label, timeZone: 'Europe/Istanbul' as const };
  }

  private attendance(date: string, today: boolean) {
    const staff = this.members.filter((m) => m.role !== 'OWNER' && m.status !== 'DISABLED');
    const employees = staff.map((m, i) => {
      const base = { userPublicId: m.userPublicId, fullName: m.displayName, role: m.role, status: m.status, corrected: false };
      if (m.status !== 'ACTIVE') return { ...base, sessionPublicId: null, checkInAt: null, checkOutAt: null, openSince: null, open: null, completedMinutes: 0 };
      const start = today ? minutesAgo(180 + i * 40) : `${date}T06:${String(10 * i).padStart(2, '0')}:00Z`;
      const open = today && i === 0;
      const end = open ? null : today ? minutesAgo(20) : `${date}T15:00:00Z`;
      const minutes = end ? Math.round((Date.parse(end) - Date.parse(start)) / 60_000) : 0;
      return {
        ...base,
        sessionPublicId: `demo-ses-${m.userPublicId}-${date}`,
        checkInAt: start,
        checkOutAt: end,
        openSince: open ? start : null,
        open: open ? { publicId: `demo-ses-${m.userPublicId}-${date}`, startedAt: start } : null,
        completedMinutes: minutes,
        corrected: i === 1,
      };
    });
    const sum = (f: (e: (typeof employees)[number]) => number) => employees.reduce((a, e) => a + f(e), 0);
    return {
      day: this.dayRecord(date),
      employees,
      totals: {
        employeeCount: staff.length,
        checkInCount: sum((e) => (e.checkInAt ? 1 : 0)),
        checkOutCount: sum((e) => (e.checkOutAt ? 1 : 0)),
        openCount: sum((e) => (e.open ? 1 : 0)),
        completedMinutes: sum((e) => e.completedMinutes),
      },
    };
  }

  read(path: string, query: QueryRecord): unknown {
    const today = istanbulDay(new Date());
    if (path === '/api/shop/members') return { members: this.members.filter((m) => m.status !== 'DISABLED').map((m) => ({ ...this.memberRecord(m), hasCustomPermissions: Object.keys(m.overrides).length > 0 })) };
    if (path === '/api/attendance/today') return this.attendance(today, true);
    if (path === '/api/attendance/day') return this.attendance(query.date ?? today, query.date === today);
    if (path === '/api/shop/role-permission-templates/MECHANIC') return this.templateRecord();
    if (path === '/api/personnel-analytics') {
      const staff = this.members.filter((m) => m.status !== 'DISABLED');
      return {
        period: { from: `${today.slice(0, 8)}01T00:00:00Z`, to: new Date().toISOString() },
        members: staff.map((m, i) => ({ membershipId: m.membershipId, userPublicId: m.userPublicId, fullName: m.displayName, role: m.role, status: m.status, completedServiceCount: [6, 14, 9, 0][i % 4], inProgressServiceCount: [1, 2, 1, 0][i % 4] })),
        totals: { activeMemberCount: staff.filter((m) => m.status === 'ACTIVE').length, invitedMemberCount: staff.filter((m) => m.status === 'INVITED').length, completedServiceCount: 31, inProgressServiceCount: 4 },
        unattributedCompletedCount: 2,
        unattributedInProgressCount: 0,
        diagnostics: { missingCompletedAtCount: 0 },
      };
    }
    let m = /^\/api\/shop\/members\/([^/]+)\/permissions$/.exec(path);
    if (m) return this.sheet(this.find(m[1]));
    m = /^\/api\/attendance\/employees\/([^/]+)\/sessions$/.exec(path);
    if (m) {
      const who = this.members.find((x) => x.userPublicId === m![1]);
      if (!who) throw new ApiProblemError({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.' });
      const sessions = [1, 2, 3].map((d) => {
        const day = istanbulDay(new Date(Date.now() - d * 86_400_000));
        return {
          publicId: `demo-ses-${who.userPublicId}-${day}`,
          startedAt: `${day}T06:00:00Z`,
          endedAt: `${day}T15:00:00Z`,
          endReason: 'CHECK_OUT',
          completedMinutes: 540,
          corrected: d === 1,
          correctedAt: d === 1 ? `${day}T16:00:00Z` : null,
          lastCorrection:
            d === 1
              ? { previousStartedAt: `${day}T06:30:00Z`, previousEndedAt: null, nextStartedAt: `${day}T06:00:00Z`, nextEndedAt: `${day}T15:00:00Z`, correctedAt: `${day}T16:00:00Z`, correctedByName: 'Kemal Aydın', kind: 'MANUAL', reason: 'Çıkış unutuldu' }
              : null,
        };
      });
      return { employee: { userPublicId: who.userPublicId, fullName: who.displayName, role: who.role, status: who.status }, range: { from: this.dayRecord(sessions[2]!.startedAt.slice(0, 10)), to: this.dayRecord(today) }, sessions };
    }
    return undefined;
  }

  change(method: WriteMethod, path: string, body: Record<string, unknown>): unknown {
    if (method === 'POST' && path === '/api/shop/members') {
      if (this.members.some((x) => x.phone === body.phone && x.status !== 'DISABLED')) {
        throw new ApiProblemError({ kind: 'http', status: 409, message: 'Çakışma', detail: 'Bu telefon numarası zaten ekli.', code: 'MEMBER_PHONE_TAKEN' });
      }
      const roleTemplate = body.roleTemplate as { entries: { permission: string; effect: Effect; scope?: string }[] } | undefined;
      if (roleTemplate) this.template = Object.fromEntries(roleTemplate.entries.map((e) => [e.permission, { effect: e.effect, scope: e.scope }]));
      const n = this.next++;
      const created: DemoMember = { membershipId: `demo-mem-${n}`, userPublicId: `demo-usr-${n}`, displayName: String(body.fullName), phone: String(body.phone), role: 'MECHANIC', status: 'INVITED', isMainOwner: false, isCurrentUser: false, joinedAt: new Date().toISOString(), verified: false, overrides: {} };
      this.members.push(created);
      return { member: this.memberRecord(created), otpSent: true };
    }
    if (method === 'PUT' && path === '/api/shop/role-permission-templates/MECHANIC') {
      const entries = body.entries as { permission: string; effect: Effect; scope?: string }[];
      this.template = Object.fromEntries(entries.map((e) => [e.permission, { effect: e.effect, scope: e.scope }]));
      return this.templateRecord();
    }
    const m = /^\/api\/shop\/members\/([^/]+)(\/.*)?$/.exec(path);
    if (!m) return undefined;
    const who = this.find(m[1]);
    const rest = m[2] ?? '';
    if (method === 'PATCH' && rest === '') {
      if (typeof body.displayName === 'string') who.displayName = body.displayName;
      const phoneChanged = typeof body.phone === 'string' && body.phone !== who.phone;
      if (phoneChanged) Object.assign(who, { phone: body.phone, status: 'INVITED', verified: false });
      return { member: this.memberRecord(who), otpSent: phoneChanged };
    }
    if (rest === '/phone-otp/request') return { otpSent: true };
    if (rest === '/phone-otp/verify') {
      // The demo's code, so the road can be walked without a phone.
      if (body.code !== '123456') throw new ApiProblemError({ kind: 'http', status: 400, message: 'İstek geçersiz.', detail: 'Kod hatalı. Demo kodu 123456.' });
      Object.assign(who, { status: 'ACTIVE', verified: true });
      return { member: this.memberRecord(who) };
    }
    if (rest === '/permissions') {
      const p = String(body.permission);
      if (body.effect === 'DEFAULT') delete who.overrides[p];
      else who.overrides[p] = { effect: body.effect as Effect, scope: body.scope as string | undefined };
      return this.sheet(who);
    }
    if (rest === '/permissions/reset') {
      who.overrides = {};
      return this.sheet(who);
    }
    if (rest === '/deactivate') {
      who.status = 'DISABLED';
      return { membership: { membershipId: who.membershipId, role: who.role, status: 'DISABLED' } };
    }
    throw new ApiProblemError({ kind: 'http', status: 404, message: 'Kayıt bulunamadı.' });
  }
}

const sample = new DemoPersonnel();

/** The sample workshop's staff, kept for the page's life so a demo change stays visible. */
export const personnelDemo: DemoRoutes = {
  get: (path, query) => sample.read(path, query),
  write: (method, path, body) => sample.change(method, path, body),
};
