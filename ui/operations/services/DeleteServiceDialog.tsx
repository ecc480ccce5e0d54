import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { formatCents } from '../../foundation/format/money';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { Service } from './api';
import { useDeleteService } from './mutations';

export function DeleteServiceDialog({ record, money, onDone, onClose }: { record: Service; money: boolean; onDone: () => void; onClose: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const del = useDeleteService();
  const paid = record.paidAmountCents ?? 0;
  return (
    <ConfirmDialog
      title="Servisi silmek istiyor musunuz?"
      text="Servis geçmişten ve listelerden kaldırılır. Araç sahibiyle paylaşılan bağlantı ve PDF erişimi kapanır."
      note={money && paid > 0 ? `${formatCents(paid)} tahsil edilmiş. Silme işlemi bu tutarı iade etmez.` : undefined}
      error={error}
      confirmLabel="Servisi Sil"
      cancelLabel="Vazgeç"
      pending={del.isPending}
      onConfirm={() => {
        setError(null);
        del.submit(record, { onSuccess: onDone, onError: (e) => setError(composeWriteMessage(problemOf(e))) });
      }}
      onCancel={onClose}
    />
  );
}
