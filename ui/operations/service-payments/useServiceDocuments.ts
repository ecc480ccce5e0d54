import { useMutation } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { isWhatsAppPhone } from '../../foundation/api/documents';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { hasUnsafeCharacters } from '../../foundation/format/text';
import { useShopSettings } from '../../records/settings/queries';
import { isPartJob, type Service } from '../services/api';

export type DocStatus = { text: string; bad: boolean } | null;

/** A shop name fit for the greeting; anything else leaves the greeting without one. */
export function greetingShopName(name: string | null | undefined): string | null {
  const t = name?.trim() ?? '';
  return t !== '' && t.length <= 120 && !hasUnsafeCharacters(t) ? t : null;
}

/**
 * The service PDF (saved through the host's save dialog) and the WhatsApp message to the
 * customer. Both leave the cache alone; a press while one runs is ignored.
 */
export function useServiceDocuments(record: Service | null) {
  const { documents } = useServices();
  const settings = useShopSettings();
  const [pdf, setPdf] = useState<DocStatus>(null);
  const [wa, setWa] = useState<DocStatus>(null);
  const pdfRunning = useRef(false);
  const waRunning = useRef(false);
  const save = useMutation({ mutationFn: () => documents!.saveFile('servicePdf', record!.publicId), meta: { keepsCache: true } });
  const open = useMutation({
    mutationFn: (phone: string) => documents!.openWhatsApp(phone, greetingShopName(settings.data?.name)),
    meta: { keepsCache: true },
  });

  const phone = record?.vehicle?.customer?.phone ?? null;
  const canPdf = documents !== null && record !== null && record.status === 'COMPLETED' && !isPartJob(record);
  const canWhatsApp = documents !== null && phone !== null && isWhatsAppPhone(phone);

  const savePdf = () => {
    if (!canPdf || pdfRunning.current) return;
    pdfRunning.current = true;
    setPdf({ text: 'PDF hazırlanıyor…', bad: false });
    save.mutate(undefined, {
      onSuccess: (outcome) => setPdf(outcome === 'saved' ? { text: 'PDF kaydedildi.', bad: false } : null),
      onError: (e) => {
        const p = problemOf(e);
        setPdf({ text: p.detail ?? p.message, bad: true });
      },
      onSettled: () => {
        pdfRunning.current = false;
      },
    });
  };

  const openWhatsApp = () => {
    if (!canWhatsApp || waRunning.current) return;
    waRunning.current = true;
    setWa({ text: 'WhatsApp açılıyor…', bad: false });
    open.mutate(phone!, {
      onSuccess: () => setWa({ text: 'WhatsApp açıldı.', bad: false }),
      onError: (e) => {
        const p = problemOf(e);
        setWa({ text: p.detail ?? p.message, bad: true });
      },
      onSettled: () => {
        waRunning.current = false;
      },
    });
  };

  return { canPdf, canWhatsApp, savePdf, openWhatsApp, pdf, wa };
}
