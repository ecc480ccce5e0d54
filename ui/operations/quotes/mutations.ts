import { isNoAnswer, wrapProblem } from '../../foundation/api/outcome';
import { ApiProblemError, problemOf, type Problem } from '../../foundation/api/problem';
import type { ApiWrite } from '../../foundation/api/request';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { ensurePeriod } from '../../foundation/format/text';
import { unlinkServiceQuote } from '../services/writes';
import { approveQuote, deleteQuote, rejectQuote, setQuoteNote, updateQuotePricing, type PricingBody, type QuoteWriteAnswer } from './api';
import { useQuoteClients } from './queries';

export function useApproveQuote() {
  const { write } = useQuoteClients();
  return useWriteAction({ mutationFn: (id: string) => approveQuote(write, id) });
}

export function useRejectQuote() {
  const { write } = useQuoteClients();
  return useWriteAction({ mutationFn: (id: string) => rejectQuote(write, id) });
}

export function useDeleteQuote() {
  const { write } = useQuoteClients();
  return useWriteAction({ mutationFn: (id: string) => deleteQuote(write, id) });
}

export function useUnlinkQuote() {
  const { write } = useQuoteClients();
  return useWriteAction({ mutationFn: (servicePublicId: string) => unlinkServiceQuote(write, servicePublicId) });
}

const sentence = (p: Problem, text: string) => new ApiProblemError(wrapProblem(p, text));

export interface EditStep {
  pricing: PricingBody | null;
  note: { value: string | null } | null;
  /** An earlier pricing attempt of this form got no answer. */
  pricingUnanswered: boolean;
}

/**
 * An edit is up to two writes, pricing first. The caller learns of each saved step (its stamp
 * moves on) so a retry sends only what still differs.
 */
export async function saveEdit(
  write: ApiWrite,
  id: string,
  step: EditStep,
  onPricingSaved: (answer: QuoteWriteAnswer) => void,
  onPricingUnanswered: () => void,
): Promise<QuoteWriteAnswer | null> {
  let last: QuoteWriteAnswer | null = null;
  if (step.pricing) {
    try {
      last = await updateQuotePricing(write, id, step.pricing);
    } catch (e) {
      const p = problemOf(e);
      if (isNoAnswer(p)) onPricingUnanswered();
      if (p.kind === 'http' && p.status === 409 && (p.code === undefined || p.code === 'STALE_RECORD')) {
        throw sentence(
          p,
          step.pricingUnanswered
            ? 'Teklif değişmiş: önceki deneme kaydedilmiş olabilir. Formu kapatıp teklifi kontrol edin.'
            : 'Teklif başka bir yerde güncellendi. Değişiklikleriniz kaydedilmedi. Güncel teklifi görmek için formu kapatıp yeniden açın.',
        );
      }
      throw e;
    }
    onPricingSaved(last);
  }
  if (!step.note) return last;
  try {
    return await setQuoteNote(write, id, step.note.value);
  } catch (e) {
    const p = problemOf(e);
    if (!step.pricing || p.kind === 'unauthorized') throw e;
    throw sentence(
      p,
      isNoAnswer(p)
        ? 'Fiyat kaydedildi. Teklif notu için yanıt alınamadı; kaydedilmiş olabilir. Kaydı kontrol edin.'
        : `Fiyat kaydedildi. Teklif notu kaydedilemedi: ${ensurePeriod(p.detail ?? p.message)}`,
    );
  }
}
