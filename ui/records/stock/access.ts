import { hasPermission, type Membership } from '../../foundation/api/me';

export interface StockAccess {
  /** The whole desk and its documents. */
  manage: boolean;
  /** Costs, values and margins. */
  finance: boolean;
}

export const FULL_STOCK_ACCESS: StockAccess = { manage: true, finance: true };

export function stockAccess(m: Membership | null | undefined): StockAccess {
  const manage = hasPermission(m, 'STOCK_MANAGE', { ownerSuffices: true });
  return { manage, finance: manage && hasPermission(m, 'FINANCIAL_SUMMARY_VIEW', { ownerSuffices: true }) };
}
