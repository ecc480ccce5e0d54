import { isNoAnswer, wrapProblem } from '../../foundation/api/outcome';
import { ApiProblemError, problemOf } from '../../foundation/api/problem';
import type { ApiWrite } from '../../foundation/api/request';
import { useServices } from '../../foundation/app/services';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { ensurePeriod } from '../../foundation/format/text';
import type { Service } from './api';
import { cancelService, deleteService, setServiceNote, updateServiceDetails, type DetailsPatch } from './writes';

function requireWrite(write: ApiWrite | null): ApiWrite {
  if (!write) throw new ApiProblemError({ kind: 'http', status: null, message: 'Demo modunda kayıt değiştirilemez.' });
  return write;
}

export const STALE_DELETE = 'Servis bilgileri değişti. Güncel bilgileri kontrol edip tekrar deneyin.';

export function useDeleteService() {
  const { apiWrite } = useServices();
  return useWriteAction({
    mutationFn: async (s: Pick<Service, 'publicId' | 'updatedAt'>) => {
      try {
        return await deleteService(requireWrite(apiWrite), s.publicId, s.updatedAt);
      } catch (e) {
        const p = problemOf(e);
        if (p.kind === 'http' && p.status === 409) throw new ApiProblemError(wrapProblem(p, STALE_DELETE));
        throw e;
      }
    },
  });
}

export function useUpdateDetails() {
  const { apiWrite } = useServices();
  return useWriteAction({
    mutationFn: (v: { id: string; patch: DetailsPatch }) => updateServiceDetails(requireWrite(apiWrite), v.id, v.patch),
  });
}

export function useCancelService() {
  const { apiWrite } = useServices();
  return useWriteAction({
    mutationFn: (v: { id: string; reason: string; paidCents: number }) => cancelService(requireWrite(apiWrite), v.id, v.reason, v.paidCents),
  });
}

export interface NotesChange {
  id: string;
  internal: string | null;
  customer: string | null;
}

/**
 * Two writes, internal note first. When the first landed and the second did not, the caller
 * learns which one is saved so a retry sends only what still differs.
 */
export async function saveNotes(
  write: ApiWrite,
  change: NotesChange,
  onInternalSaved: (note: string) => void,
): Promise<void> {
  let internalSaved = false;
  if (change.internal !== null) {
    await setServiceNote(write, change.id, 'internal', change.internal);
    internalSaved = true;
    onInternalSaved(change.internal);
  }
  if (change.customer === null) return;
  try {
    await setServiceNote(write, change.id, 'customer', change.customer);
  } catch (e) {
    const p = problemOf(e);
    if (!internalSaved || p.kind === 'unauthorized') throw e;
    const sentence = isNoAnswer(p)
      ? 'Servis notu kaydedildi. Müşteri notu için yanıt alınamadı; kaydedilmiş olabilir. Kaydı kontrol edin.'
      : `Servis notu kaydedildi. Müşteri notu kaydedilemedi: ${ensurePeriod(p.detail ?? p.message)}`;
    throw new ApiProblemError(wrapProblem(p, sentence), { cause: e });
  }
}

export function useSaveNotes(onInternalSaved: (note: string) => void) {
  const { apiWrite } = useServices();
  return useWriteAction({
    mutationFn: (change: NotesChange) => saveNotes(requireWrite(apiWrite), change, onInternalSaved),
  });
}
