import { toE164 } from '../../foundation/format/phone';
import { trLower } from '../../foundation/format/text';
import type { AttendanceRow, ListedMember, PermissionGroup, PermissionItem, PermissionSheet, Scope } from './api';
import type { TemplateEntry } from './writes';

const VOWELS = 'aeıioöuü';

/** "Ahmet’in", "Ayşe’nin", "Kaya’nın": the possessive the personnel texts are built with. */
export function possessive(name: string): string {
  const lower = trLower(name.trim());
  let last = 'e';
  for (const ch of lower) if (VOWELS.includes(ch)) last = ch;
  const endsWithVowel = VOWELS.includes(lower.slice(-1));
  const vowel = 'aı'.includes(last) ? 'ı' : 'ei'.includes(last) ? 'i' : 'ou'.includes(last) ? 'u' : 'ü';
  return `${name.trim()}’${endsWithVowel ? 'n' : ''}${vowel}n`;
}

/** A stored phone in the form a typed number is compared with; "90…" without "+" is read as Turkish. */
export function storedPhoneKey(stored: string | null): string | null {
  if (!stored) return null;
  const withPlus = /^90\d/.test(stored) ? `+${stored}` : stored;
  return toE164(withPlus);
}

export function findByPhone(members: readonly ListedMember[], typed: string): ListedMember | null {
  const wanted = toE164(typed);
  if (!wanted) return null;
  return members.find((m) => storedPhoneKey(m.phone) === wanted) ?? null;
}

export type StatusFilter = 'all' | 'active' | 'invited';

export function statusCounts(members: readonly ListedMember[]): Record<StatusFilter, number> {
  return {
    all: members.length,
    active: members.filter((m) => m.status === 'ACTIVE').length,
    invited: members.filter((m) => m.status === 'INVITED').length,
  };
}

function searchDigits(text: string): string {
  let d = text.replace(/\D/g, '');
  if (d.startsWith('90')) d = d.slice(2);
  else if (d.startsWith('0')) d = d.slice(1);
  return d;
}

/** The status filter first, then the name (Turkish lower case) or at least three phone digits. */
export function filterMembers(members: readonly ListedMember[], status: StatusFilter, text: string): ListedMember[] {
  const byStatus = members.filter((m) => status === 'all' || (status === 'active' ? m.status === 'ACTIVE' : m.status === 'INVITED'));
  const needle = trLower(text.trim());
  if (needle === '') return byStatus;
  const digits = searchDigits(text);
  return byStatus.filter((m) => {
    if (trLower(m.displayName).includes(needle)) return true;
    return digits.length >= 3 && (m.phone ?? '').replace(/\D/g, '').includes(digits);
  });
}

export interface TodayMinutes {
  minutes: number;
  open: boolean;
  checkIns: number;
}

export function todayByMember(rows: readonly AttendanceRow[]): Map<string, TodayMinutes> {
  const out = new Map<string, TodayMinutes>();
  for (const r of rows) {
    const t = out.get(r.userPublicId) ?? { minutes: 0, open: false, checkIns: 0 };
    t.minutes += r.completedMinutes;
    t.open ||= r.open !== null;
    if (r.checkInAt) t.checkIns += 1;
    out.set(r.userPublicId, t);
  }
  return out;
}

export function hoursMinutes(minutes: number): string {
  const m = Math.max(0, Math.floor(minutes));
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/** Attendance is kept only for staff. */
export function keepsAttendance(m: { role: string; isMainOwner: boolean }): boolean {
  return m.role !== 'OWNER' && !m.isMainOwner;
}

/** "0532 000 11 01" for a Turkish number, the stored text otherwise. */
export function nationalPhone(stored: string | null): string {
  const key = storedPhoneKey(stored);
  const m = key ? /^\+90(\d{3})(\d{3})(\d{2})(\d{2})$/.exec(key) : null;
  return m ? `0${m[1]} ${m[2]} ${m[3]} ${m[4]}` : (stored ?? '—');
}

// ---- permissions ----

export function isOn(item: PermissionItem): boolean {
  return item.selection === 'GRANT' || (item.selection === 'DEFAULT' && item.roleAllowed);
}

export function isLocked(item: PermissionItem): boolean {
  return !item.canGrant && !item.roleAllowed;
}

export const LOCKED_NOTE = 'Yalnız işletme sahibi yapabilir.';

export function scopeShown(item: PermissionItem): boolean {
  return item.canGrant && item.scoped && (item.scopeChoices?.length ?? 0) > 0 && isOn(item);
}

/** The scope a shown choice stands on: the selected one, else the role's, else the first. */
export function currentScope(item: PermissionItem): Scope | null {
  const valid = (s: string | null): s is Scope => s !== null && s !== 'NONE' && (item.scopeChoices ?? []).some((c) => c.scope === s);
  if (valid(item.selectedScope)) return item.selectedScope;
  if (valid(item.roleScope)) return item.roleScope;
  return item.scopeChoices?.[0]?.scope ?? null;
}

export type PermissionChange = { permission: string; effect: 'DEFAULT' | 'GRANT' | 'DENY'; scope?: Scope };

/** The change a switch sends, or null when it would change nothing. */
export function switchChange(item: PermissionItem, on: boolean): PermissionChange | null {
  if (on === isOn(item)) return null;
  if (on && isLocked(item)) return null;
  if (on === item.roleAllowed) return { permission: item.permission, effect: 'DEFAULT' };
  return { permission: item.permission, effect: on ? 'GRANT' : 'DENY' };
}

export function scopeChange(item: PermissionItem, scope: Scope): PermissionChange | null {
  if (!scopeShown(item)) return null;
  if (!(item.scopeChoices ?? []).some((c) => c.scope === scope)) return null;
  if (scope === currentScope(item)) return null;
  return { permission: item.permission, effect: 'GRANT', scope };
}

export function findItem(groups: readonly PermissionGroup[], permission: string): PermissionItem | null {
  for (const g of groups) for (const i of g.items) if (i.permission === permission) return i;
  return null;
}

/** Checked again just before sending: a stale sheet must not send a change it would not offer. */
export function changeAllowed(sheet: PermissionSheet, change: PermissionChange): boolean {
  if (!sheet.editable) return false;
  const item = findItem(sheet.groups, change.permission);
  if (!item) return false;
  if (change.effect === 'GRANT' && !item.canGrant) return false;
  if (change.scope !== undefined && !(item.scopeChoices ?? []).some((c) => c.scope === change.scope)) return false;
  return true;
}

// ---- role template ----

export type Override = { effect: 'GRANT' | 'DENY'; scope?: Scope };
export type Overrides = Readonly<Record<string, Override>>;

/** An item as the template panel shows it: the local override applied over the stored one. */
export function withOverride(item: PermissionItem, o: Override | undefined): PermissionItem {
  if (!o) return item;
  return { ...item, selection: o.effect, selectedScope: o.scope ?? item.selectedScope };
}

function roleOwnScope(item: PermissionItem): Scope | null {
  if (item.roleScope && item.roleScope !== 'NONE') return item.roleScope;
  return item.scopeChoices?.[0]?.scope ?? null;
}

export function templateSwitch(overrides: Overrides, item: PermissionItem, on: boolean): Overrides {
  const shown = withOverride(item, overrides[item.permission]);
  if (on === isOn(shown) || (on && isLocked(item))) return overrides;
  const next = { ...overrides };
  if (on === item.roleAllowed) delete next[item.permission];
  else next[item.permission] = { effect: on ? 'GRANT' : 'DENY' };
  return next;
}

export function templateScope(overrides: Overrides, item: PermissionItem, scope: Scope): Overrides {
  if (!(item.scopeChoices ?? []).some((c) => c.scope === scope)) return overrides;
  const next = { ...overrides };
  if (item.roleAllowed && scope === roleOwnScope(item)) delete next[item.permission];
  else next[item.permission] = { effect: 'GRANT', scope };
  return next;
}

/** Every item of every group, as the role's whole definition. */
export function templateEntries(groups: readonly PermissionGroup[], overrides: Overrides): TemplateEntry[] {
  const out: TemplateEntry[] = [];
  for (const g of groups) {
    for (const item of g.items) {
      const o = overrides[item.permission];
      const granted = o ? o.effect === 'GRANT' : item.roleAllowed;
      if (!granted) {
        out.push({ permission: item.permission, effect: 'DENY' });
        continue;
      }
      const scope = o?.scope ?? item.roleScope;
      out.push(item.scoped && scope && scope !== 'NONE' ? { permission: item.permission, effect: 'GRANT', scope } : { permission: item.permission, effect: 'GRANT' });
    }
  }
  return out;
}

export function groupCounts(items: readonly PermissionItem[]): { on: number; all: number } {
  return { on: items.filter(isOn).length, all: items.length };
}

export function filterGroups(groups: readonly PermissionGroup[], text: string): PermissionGroup[] {
  const needle = trLower(text.trim());
  if (needle === '') return [...groups];
  return groups
    .map((g) => ({ ...g, items: g.items.filter((i) => trLower(i.label).includes(needle) || trLower(i.note ?? '').includes(needle)) }))
    .filter((g) => g.items.length > 0);
}
