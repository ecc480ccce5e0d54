import { hasPermission, type Membership } from '../../foundation/api/me';

export interface PersonnelAccess {
  add: boolean;
  update: boolean;
  deactivate: boolean;
  template: boolean;
  owner: boolean;
}

export const NO_PERSONNEL_ACCESS: PersonnelAccess = { add: false, update: false, deactivate: false, template: false, owner: false };
export const DEMO_ACCESS: PersonnelAccess = { add: true, update: true, deactivate: true, template: true, owner: true };

/** Rights of the signed-in membership; nothing without write access or before it is known. */
export function personnelAccess(m: Membership | null | undefined, canWrite: boolean): PersonnelAccess {
  if (!m || !canWrite) return NO_PERSONNEL_ACCESS;
  const can = (word: string) => hasPermission(m, word, { ownerSuffices: true });
  const owner = m.role === 'OWNER' && m.status === 'ACTIVE';
  return {
    add: can('PERSONNEL_INVITE'),
    update: can('PERSONNEL_UPDATE'),
    deactivate: can('PERSONNEL_DEACTIVATE'),
    template: owner && can('PERSONNEL_UPDATE'),
    owner,
  };
}
