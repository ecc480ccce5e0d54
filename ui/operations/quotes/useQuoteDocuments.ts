import { useMutation } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { greetingShopName } from '../service-payments/useServiceDocuments';
import type { Quote } from './api';
import { canWhatsApp } from './quoteRules';

export type DocStatus = { text: string; bad: boolean; retry: boolean } | null;

/** The quote PDF through the host's save dialog, and the WhatsApp message to the customer. */
export function useQuoteDocuments(quote: Quote | null, pdfRight: boolean) {
  const { documents } = useServices();
  const [pdf, setPdf] = useState<DocStatus>(null);
  const [wa, setWa] = useState<DocStatus>(null);
  const running = useRef({ pdf: false, wa: false });
  const save = useMutation({ mutationFn: (id: string) => documents!.saveFile('quotePdf', id), meta: { keepsCache: true } });
  const open = useMutation({ mutationFn: (q: Quote) => documents!.openWhatsApp(q.customerPhoneSnapshot!, greetingShopName(q.shopNameSnapshot)), meta: { keepsCache: true } });

  const canPdf = documents !== null && quote !== null && pdfRight;
  const canWa = documents !== null && quote !== null && canWhatsApp(quote);

  const savePdf = (id = quote?.publicId) => {
    if (documents === null || id === undefined || running.current.pdf) return;
    running.current.pdf = true;
    setPdf({ text: 'PDF hazırlanıyor…', bad: false, retry: false });
    save.mutate(id, {
      onSuccess: (outcome) => setPdf(outcome === 'saved' ? { text: 'PDF kaydedildi.', bad: false, retry: false } : null),
      onError: (e) => {
        const p = problemOf(e);
        setPdf({ text: `Dosya kaydedilemedi. ${p.detail ?? p.message}`, bad: true, retry: true });
      },
      onSettled: () => {
        running.current.pdf = false;
      },
    });
  };

  const openWhatsApp = () => {
    if (!canWa || running.current.wa) return;
    running.current.wa = true;
    setWa(null);
    open.mutate(quote!, {
      onError: (e) => {
        const p = problemOf(e);
        setWa({ text: p.detail ?? p.message, bad: true, retry: false });
      },
      onSettled: () => {
        running.current.wa = false;
      },
    });
  };

  return { canPdf, canWa, savePdf, openWhatsApp, pdf, wa };
}
