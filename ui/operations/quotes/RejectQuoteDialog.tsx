import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { Quote } from './api';
import { useRejectQuote } from './mutations';

export function RejectQuoteDialog({ quote, onDone, onClose }: { quote: Quote; onDone: () => void; onClose: () => void }) {
  const reject = useRejectQuote();
  const [error, setError] = useState<string | null>(null);
  return (
    <ConfirmDialog
      title="Teklif iptal edilsin mi?"
      text={`${quote.quoteNumber} “Reddedildi” olarak işaretlenecek. İptal edilen teklif yeniden onaylanamaz; gerekirse yeni teklif açılır.`}
      confirmLabel="Teklifi İptal Et"
      cancelLabel="Vazgeç"
      pending={reject.isPending}
      error={error}
      onCancel={onClose}
      onConfirm={() => {
        setError(null);
        reject.submit(quote.publicId, { onSuccess: onDone, onError: (e) => setError(composeWriteMessage(problemOf(e))) });
      }}
    />
  );
}
