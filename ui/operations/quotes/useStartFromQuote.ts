import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { getVehicle, type Vehicle } from '../../records/vehicles/api';
import type { Quote } from './api';
import { useQuoteClients } from './queries';

export type QuoteStart = { quote: Quote; vehicle: Vehicle };

/**
 * A service started from a quote opens on the quote's vehicle as it is now, so the vehicle is
 * read first; a failed read is shown where the start was asked for, and nothing opens.
 */
export function useStartFromQuote(onReady: (start: QuoteStart) => void) {
  const c = useQuoteClients();
  const [problem, setProblem] = useState<string | null>(null);
  const start = async (quote: Quote) => {
    setProblem(null);
    try {
      onReady({ quote, vehicle: await getVehicle(c.get, quote.vehiclePublicId!) });
    } catch (e) {
      const p = problemOf(e);
      setProblem(p.detail ?? p.message);
    }
  };
  return { problem, start: (quote: Quote) => void start(quote) };
}
