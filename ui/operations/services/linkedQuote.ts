import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import type { Quote } from '../quotes/api';
import { listQuotes } from '../quotes/api';
import { quoteKeys } from '../quotes/queries';
import type { Service } from './api';

export type LinkedQuote = { state: 'none' } | { state: 'loading' } | { state: 'missing' } | { state: 'found'; quote: Quote };

/**
 * The record's `quoteId` is not what the quotes screen selects by; the quote that names this
 * service among its vehicle's quotes is.
 */
export function findLinkedQuote(quotes: readonly Quote[], servicePublicId: string): Quote | null {
  return quotes.find((q) => q.servicePublicId === servicePublicId) ?? null;
}

export function useLinkedQuote(record: Service | null): LinkedQuote {
  const { get, scope } = useReadClient();
  const vehicle = record?.quoteId ? record.vehiclePublicId : null;
  const params = { vehiclePublicId: vehicle ?? '' };
  const quotes = useQuery({
    queryKey: quoteKeys.list(scope, params),
    queryFn: () => listQuotes(requireGet(get), params),
    enabled: get !== null && vehicle !== null,
  });
  if (!record?.quoteId) return { state: 'none' };
  // Without a vehicle (a part job) or without the host, there is nowhere to look.
  if (vehicle === null || get === null) return { state: 'missing' };
  if (quotes.isPending) return { state: 'loading' };
  const quote = quotes.data ? findLinkedQuote(quotes.data, record.publicId) : null;
  return quote ? { state: 'found', quote } : { state: 'missing' };
}
