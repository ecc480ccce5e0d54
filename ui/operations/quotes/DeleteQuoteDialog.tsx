import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { Quote } from './api';
import { useDeleteQuote } from './mutations';
import { isLinked } from './quoteRules';

interface Props {
  quote: Quote;
  /** The quote is being read again; deleting waits for the fresh record. */
  rereading: boolean;
  onDone: () => void;
  onClose: () => void;
}

export function DeleteQuoteDialog({ quote, rereading, onDone, onClose }: Props) {
  const remove = useDeleteQuote();
  const [error, setError] = useState<string | null>(null);
  const gone = !quote.callerCanEdit;
  return (
    <ConfirmDialog
      title="Teklifi sil?"
      text={`${quote.quoteNumber} kalıcı olarak silinecek. Bu işlem geri alınamaz.${isLinked(quote) ? ' Bu tekliften açılan servis etkilenmez.' : ''}`}
      status={gone ? 'Bu teklif artık buradan silinemez.' : undefined}
      confirmLabel="Teklifi Sil"
      cancelLabel="Vazgeç"
      confirmDisabled={gone || rereading}
      pending={remove.isPending}
      error={error}
      onCancel={onClose}
      onConfirm={() => {
        setError(null);
        remove.submit(quote.publicId, { onSuccess: onDone, onError: (e) => setError(composeWriteMessage(problemOf(e))) });
      }}
    />
  );
}
