import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { usePersonnelClient } from './client';
import { getAttendanceDay, getAttendanceToday, getEmployeeSessions, getPermissionSheet, getPersonnelAnalytics, getRoleTemplate, listMembers, type AnalyticsPeriod } from './api';

export const personnelKeys = {
  members: (scope: string) => queryKey('shop-members', scope),
  today: (scope: string) => queryKey('attendance-today', scope),
  day: (scope: string, date: string) => queryKey('attendance-day', scope, { date }),
  sessions: (scope: string, user: string, from?: string, to?: string) => queryKey('attendance-sessions', scope, { user, from, to }),
  analytics: (scope: string, period: AnalyticsPeriod) => queryKey('personnel-analytics', scope, { period }),
  sheet: (scope: string, membershipId: string) => queryKey('member-permissions', scope, { membershipId }),
  sheets: (scope: string) => ['member-permissions', scope] as const,
  template: (scope: string) => queryKey('role-template', scope),
};

export function useMembers(enabled = true) {
  const { get, scope } = usePersonnelClient();
  return useQuery({ queryKey: personnelKeys.members(scope), queryFn: () => listMembers(get), enabled });
}

export function useAttendanceToday(enabled = true) {
  const { get, scope } = usePersonnelClient();
  return useQuery({ queryKey: personnelKeys.today(scope), queryFn: () => getAttendanceToday(get), enabled });
}

/** A past day; null reads nothing (the today view has its own read). */
export function useAttendanceDay(date: string | null) {
  const { get, scope } = usePersonnelClient();
  return useQuery({
    queryKey: personnelKeys.day(scope, date ?? ''),
    queryFn: () => getAttendanceDay(get, date!),
    enabled: date !== null,
    placeholderData: keepPreviousData,
  });
}

export function useEmployeeSessions(userPublicId: string | null, from?: string, to?: string) {
  const { get, scope } = usePersonnelClient();
  return useQuery({
    queryKey: personnelKeys.sessions(scope, userPublicId ?? '', from, to),
    queryFn: () => getEmployeeSessions(get, userPublicId!, { from, to }),
    enabled: userPublicId !== null,
  });
}

export function usePersonnelAnalytics(period: AnalyticsPeriod, enabled = true) {
  const { get, scope } = usePersonnelClient();
  return useQuery({
    queryKey: personnelKeys.analytics(scope, period),
    queryFn: () => getPersonnelAnalytics(get, period),
    enabled: enabled,
    placeholderData: keepPreviousData,
  });
}

export function usePermissionSheet(membershipId: string | null) {
  const { get, scope } = usePersonnelClient();
  return useQuery({
    queryKey: personnelKeys.sheet(scope, membershipId ?? ''),
    queryFn: () => getPermissionSheet(get, membershipId!),
    enabled: membershipId !== null,
  });
}

export function useRoleTemplate(enabled = true) {
  const { get, scope } = usePersonnelClient();
  return useQuery({ queryKey: personnelKeys.template(scope), queryFn: () => getRoleTemplate(get), enabled });
}
