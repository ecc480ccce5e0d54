import { useQuery } from '@tanstack/react-query';
import { requireGet } from '../../foundation/api/requireClient';
import { useReadClient } from '../../foundation/app/useReadClient';
import { formatPlate } from '../../foundation/format/plate';
import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useShell } from '../../foundation/shell/ShellContext';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';
import { listQuotes, type Quote } from './api';
import { quoteKeys } from './queries';

export function quoteTitle(q: Quote): string {
  const plate = q.vehiclePlateSnapshot ? formatPlate(q.vehiclePlateSnapshot) : null;
  return [q.quoteNumber, plate, q.customerNameSnapshot?.trim() || null].filter(Boolean).join(' · ');
}

/** The quote another screen opened (a service's linked quote, a palette row), by its number. */
function useSelectedQuoteTitle(): string | null {
  const { get, scope } = useReadClient();
  const { model } = useShell();
  const id = model.selectedId;
  const quotes = useQuery({
    queryKey: quoteKeys.list(scope, {}),
    queryFn: () => listQuotes(requireGet(get), {}),
    enabled: get !== null && id !== null,
  });
  const fallback = useSelectedTitle();
  if (get === null || id === null) return fallback;
  const quote = quotes.data?.find((q) => q.publicId === id);
  if (quote) return quoteTitle(quote);
  return quotes.isPending ? 'Teklif okunuyor…' : id;
}

export default function QuotesScreen() {
  const selected = useSelectedQuoteTitle();
  return <PendingScreen title="Teklifler" icon="quote" purpose="Hazırladığınız teklifler, onay durumları ve tutarları burada listelenecek." selectedTitle={selected} />;
}
