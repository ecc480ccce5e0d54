import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { useUnlinkQuote } from './mutations';

export function DetachQuoteDialog({ servicePublicId, onDone, onClose }: { servicePublicId: string; onDone: () => void; onClose: () => void }) {
  const unlink = useUnlinkQuote();
  const [error, setError] = useState<string | null>(null);
  return (
    <ConfirmDialog
      title="Teklifi kaldır"
      text="Teklif bu servisten kaldırılacak."
      note={
        <ul>
          <li>Servis açık kalır; kalemleri ve tutarları teklifsiz haline döner.</li>
          <li>Teklif “Onaylandı” durumuna döner.</li>
        </ul>
      }
      confirmLabel="Teklifi Servisten Kaldır"
      cancelLabel="Vazgeç"
      pending={unlink.isPending}
      error={error}
      onCancel={onClose}
      onConfirm={() => {
        setError(null);
        unlink.submit(servicePublicId, { onSuccess: onDone, onError: (e) => setError(composeWriteMessage(problemOf(e))) });
      }}
    />
  );
}
