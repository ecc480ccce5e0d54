import { hasPermission, type Membership } from '../../foundation/api/me';

export interface ServiceAccess {
  start: boolean;
  edit: boolean;
  cancel: boolean;
  delete: boolean;
  payments: boolean;
  money: boolean;
  quote: boolean;
  reminder: boolean;
  /** Opening a part job: owners always, others with the start right. */
  partJob: boolean;
}

export const NO_ACCESS: ServiceAccess = {
  start: false,
  edit: false,
  cancel: false,
  delete: false,
  payments: false,
  money: false,
  quote: false,
  reminder: false,
  partJob: false,
};

/** Until the membership is known every right is false. */
export function serviceAccess(m: Membership | null | undefined): ServiceAccess {
  if (!m) return NO_ACCESS;
  const can = (word: string) => hasPermission(m, word);
  return {
    start: can('SERVICE_CREATE'),
    edit: can('SERVICE_EDIT'),
    cancel: can('SERVICE_CANCEL'),
    delete: m.role === 'OWNER' && can('SERVICE_DELETE'),
    payments: can('SERVICE_PAYMENT_MANAGE'),
    money: can('FINANCIAL_SUMMARY_VIEW'),
    quote: can('QUOTE_CREATE'),
    reminder: can('REMINDER_UPDATE_STATUS'),
    partJob: hasPermission(m, 'SERVICE_CREATE', { ownerSuffices: true }),
  };
}
