import { keepPreviousData, useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import {
  createBrand,
  createCard,
  createSupplier,
  editCard,
  getCard,
  getRates,
  getSummary,
  listBrands,
  listCards,
  listMovements,
  listPurchases,
  listRecentMovements,
  listSuppliers,
  listUsages,
  postAdjustment,
  postIssue,
  postReceipt,
  postServiceStockLines,
  type AdjustmentBody,
  type CardListParams,
  type CardPage,
  type IssueBody,
  type ReceiptBody,
  type StockLinesBody,
} from './api';
import { useStockClients } from './clients';

const SUMMARY_FRESH_MS = 60_000;
const RATES_FRESH_MS = 5 * 60_000;
export const PAGE_SIZE = 50;

export const stockKeys = {
  cards: (scope: string, p: CardListParams) => queryKey('stock-cards', scope, { ...p }),
  summary: (scope: string) => queryKey('stock-summary', scope),
  card: (scope: string, id: string) => queryKey('stock-card', scope, { id }),
  movements: (scope: string, id: string, category: string) => queryKey('stock-movements', scope, { id, category }),
  recent: (scope: string) => queryKey('stock-recent', scope),
  usages: (scope: string, id: string) => queryKey('stock-usages', scope, { id }),
  purchases: (scope: string, id: string) => queryKey('stock-purchases', scope, { id }),
  brands: (scope: string, q: string) => queryKey('stock-brands', scope, { q }),
  suppliers: (scope: string, q: string) => queryKey('stock-suppliers', scope, { q }),
  rates: (scope: string, day: string) => queryKey('stock-rates', scope, { day }),
};

/** The next page starts after what arrived; paging stops at the total or the offset ceiling. */
export function nextCardOffset(pages: readonly CardPage[]): number | undefined {
  const last = pages[pages.length - 1];
  if (!last || last.items.length === 0) return undefined;
  const received = pages.reduce((n, p) => n + p.items.length, 0);
  if (received >= last.total) return undefined;
  const next = last.offset + last.items.length;
  return next > 100_000 ? undefined : next;
}

export function useCardPages(params: CardListParams, enabled: boolean) {
  const { get, scope } = useStockClients();
  return useInfiniteQuery({
    queryKey: stockKeys.cards(scope, params),
    queryFn: ({ pageParam }) => listCards(get, { ...params, limit: PAGE_SIZE, offset: pageParam }),
    initialPageParam: 0,
    getNextPageParam: (_last, pages) => nextCardOffset(pages),
    enabled,
    placeholderData: keepPreviousData,
  });
}

export function useSummary(enabled: boolean) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.summary(scope), queryFn: () => getSummary(get), staleTime: SUMMARY_FRESH_MS, enabled });
}

export function useCard(id: string | null) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.card(scope, id ?? ''), queryFn: () => getCard(get, id!), enabled: id !== null, retry: false });
}

export function useMovements(id: string | null, category: string) {
  const { get, scope } = useStockClients();
  return useInfiniteQuery({
    queryKey: stockKeys.movements(scope, id ?? '', category),
    queryFn: ({ pageParam }) => listMovements(get, id!, { category: category || undefined, limit: PAGE_SIZE, offset: pageParam }),
    initialPageParam: 0,
    getNextPageParam: (last, pages) => {
      const received = pages.reduce((n, p) => n + p.items.length, 0);
      return last.items.length === 0 || received >= last.total ? undefined : last.offset + last.items.length;
    },
    enabled: id !== null,
  });
}

export function useRecentMovements(enabled: boolean) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.recent(scope), queryFn: () => listRecentMovements(get, 50), enabled });
}

export function useUsages(id: string | null) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.usages(scope, id ?? ''), queryFn: () => listUsages(get, id!), enabled: id !== null });
}

export function usePurchases(id: string | null) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.purchases(scope, id ?? ''), queryFn: () => listPurchases(get, id!), enabled: id !== null });
}

export function useBrands(q: string, enabled: boolean) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.brands(scope, q), queryFn: () => listBrands(get, q), enabled, placeholderData: keepPreviousData });
}

export function useSuppliers(q: string, enabled: boolean) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.suppliers(scope, q), queryFn: () => listSuppliers(get, q), enabled, placeholderData: keepPreviousData });
}

export function useRates(day: string | null) {
  const { get, scope } = useStockClients();
  return useQuery({ queryKey: stockKeys.rates(scope, day ?? ''), queryFn: () => getRates(get, day!), enabled: day !== null, staleTime: RATES_FRESH_MS, retry: false });
}

// ----- writes -----

export function useReceiptWrite() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (body: ReceiptBody) => postReceipt(write, body) });
}

export function useIssueWrite() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (body: IssueBody) => postIssue(write, body) });
}

export function useAdjustmentWrite() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (v: { card: string; body: AdjustmentBody }) => postAdjustment(write, v.card, v.body) });
}

export function useServiceLinesWrite() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (v: { service: string; body: StockLinesBody }) => postServiceStockLines(write, v.service, v.body) });
}

export function useCardEdit() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (v: { id: string; body: Record<string, unknown> }) => editCard(write, v.id, v.body) });
}

export function useCardCreate() {
  const { write } = useStockClients();
  return useWriteAction({ mutationFn: (body: Record<string, unknown>) => createCard(write, body) });
}

export { createBrand, createSupplier };
