import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { useReadClient } from '../../foundation/app/useReadClient';
import { useServices } from '../../foundation/app/services';
import { queryKey } from '../../foundation/cache/keys';
import { getBusinessRules, getQuote, listQuotes, type QuoteListParams } from './api';

import { profitPercentOf } from './quoteRules';

export const quoteKeys = {
  list: (scope: string, p: QuoteListParams) => queryKey('quotes', scope, { ...p }),
  one: (scope: string, id: string) => queryKey('quote', scope, { id }),
  rules: (scope: string) => queryKey('business-rules', scope),
};

export interface QuoteClients {
  get: ApiGet;
  write: ApiWrite;
  demo: boolean;
  scope: string;
}

/** Outside the program the sample workshop's quotes answer, so the screen runs the same code. */
export function useQuoteClients(): QuoteClients {
  const { apiGet, apiWrite, demo } = useServices();
  const { scope } = useReadClient();
  return useMemo(
    () => ({ get: apiGet ?? demo.get, write: apiWrite ?? demo.write, demo: apiGet === null, scope: apiGet ? scope : `demo:${scope}` }),
    [apiGet, apiWrite, demo, scope],
  );
}

export function useQuoteList(params: QuoteListParams, enabled = true) {
  const c = useQuoteClients();
  return useQuery({
    queryKey: quoteKeys.list(c.scope, params),
    queryFn: () => listQuotes(c.get, params),
    enabled,
    placeholderData: (previous) => previous,
  });
}

export function useQuote(id: string | null) {
  const c = useQuoteClients();
  return useQuery({
    queryKey: quoteKeys.one(c.scope, id ?? ''),
    queryFn: () => getQuote(c.get, id!),
    enabled: id !== null,
  });
}

/** The shop's default profit percent; 15 while unknown and whenever the read fails. */
export function useProfitPercent(): { percent: number; known: boolean } {
  const c = useQuoteClients();
  const rules = useQuery({ queryKey: quoteKeys.rules(c.scope), queryFn: () => getBusinessRules(c.get), retry: false });
  return { percent: profitPercentOf(rules.data?.defaultProfitPercent), known: rules.isSuccess && rules.data.defaultProfitPercent !== undefined };
}
