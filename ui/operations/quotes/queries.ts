import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { queryKey } from '../../foundation/cache/keys';
import { listQuotes, type QuoteListParams } from './api';

export const quoteKeys = {
  list: (scope: string, p: QuoteListParams) => queryKey('quotes', scope, { ...p }),
};

export function useQuoteList(params: QuoteListParams) {
  const { get, scope } = useReadClient();
  return useQuery({
    queryKey: quoteKeys.list(scope, params),
    queryFn: () => listQuotes(requireGet(get), params),
    enabled: get !== null,
    placeholderData: (previous) => previous,
  });
}
