import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { useToast } from '../../foundation/ui/Toasts';
import { useServiceClients } from '../service-amounts/clients';
import type { Service } from '../services/api';
import { deletePaymentRow, type PaymentRow } from './api';
import { methodLabel, money } from './paymentRules';
import { usePaymentState } from './queries';

interface Props {
  record: Service;
  row: PaymentRow;
  /** The payment state's stamp when the dialog opened: a later one means someone else wrote. */
  openedAt: string;
  onClose: () => void;
}

export function DeletePaymentDialog({ record, row, openedAt, onClose }: Props) {
  const clients = useServiceClients();
  const toast = useToast();
  const state = usePaymentState(record.publicId);
  const [error, setError] = useState<string | null>(null);
  const remove = useWriteAction({ mutationFn: () => deletePaymentRow(clients.write, record.publicId, row.publicId, openedAt) });

  const s = state.data;
  const vanished = s !== undefined && !s.paymentRows.some((r) => r.publicId === row.publicId);
  const moved = s !== undefined && s.updatedAt !== openedAt;
  const blocked = vanished ? 'Bu tahsilat artık listede yok.' : moved ? 'Servis, bu pencere açıldıktan sonra değişti. Pencereyi kapatıp yeniden deneyin.' : null;

  return (
    <ConfirmDialog
      title="Tahsilatı sil"
      text={`${methodLabel(row.paymentMethod)} · ${money(row.amountCents)} silinecek.`}
      note="Silinen tahsilat geri getirilemez. Servisin ödenen tutarı bu kadar azalır."
      status={blocked}
      error={error}
      confirmLabel="Sil"
      pending={remove.isPending}
      confirmDisabled={blocked !== null}
      onCancel={onClose}
      onConfirm={() => {
        if (blocked) return;
        setError(null);
        remove.submit(undefined, {
          onSuccess: () => {
            toast('Tahsilat silindi.');
            onClose();
          },
          onError: (e) => setError(composeWriteMessage(problemOf(e))),
        });
      }}
    />
  );
}
