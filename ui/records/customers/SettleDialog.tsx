import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import { isProblemError } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { formatDay } from '../../foundation/format/dates';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { releaseAllocation, reverseCollection } from './account';
import { methodLabel, money, settleFailure, type CollectionRow } from './accountRules';
import { useRecordClients } from './clients';

export type SettleTarget = { kind: 'reverse'; collection: CollectionRow } | { kind: 'release'; collection: CollectionRow; allocationId: string };

/** "Geri al" and "Dağıtımı kaldır": one key per dialog, the same reason resent while the outcome is unknown. */
export function SettleDialog({ customerId, target, latest, onClose }: { customerId: string; target: SettleTarget; latest: CollectionRow | null; onClose: () => void }) {
  const { write } = useRecordClients();
  const [key] = useState(() => newRequestId('collection'));
  const [reason, setReason] = useState('');
  const [frozen, setFrozen] = useState(false);
  const [burnt, setBurnt] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const c = latest ?? target.collection;
  const allocation = target.kind === 'release' ? c.allocations.find((a) => a.id === target.allocationId) : undefined;
  const settled = target.kind === 'reverse' ? c.reversed : c.reversed || allocation?.released === true;
  const send = useMutation({
    mutationFn: (text: string) =>
      target.kind === 'reverse'
        ? reverseCollection(write, customerId, c.id, { clientRequestId: key, reason: text })
        : releaseAllocation(write, customerId, c.id, target.allocationId, { clientRequestId: key, reason: text }),
  });
  const trimmed = reason.trim();
  const about = `${formatDay(c.date)} tarihli ${money(c.amount)} tutarındaki ${methodLabel(c.method)} tahsilatı`;
  const live = c.allocations.filter((a) => !a.released).length;
  const confirm = () => {
    if (settled || burnt || trimmed.length < 1 || trimmed.length > 300) return;
    setFrozen(true);
    setError(null);
    send.mutate(trimmed, {
      onSuccess: onClose,
      onError: (e) => {
        const outcome = settleFailure(isProblemError(e) ? e.problem : null, target.kind);
        setError(outcome.message);
        setFrozen(outcome.next === 'held');
        setBurnt(outcome.next === 'burnt');
      },
    });
  };
  return (
    <ConfirmDialog
      title={target.kind === 'reverse' ? 'Tahsilat geri alınsın mı?' : 'Dağıtım kaldırılsın mı?'}
      text={
        target.kind === 'reverse'
          ? `${about} geri alınacak.`
          : `${about} içinden ${allocation?.serviceNumber ?? ''} numaralı işe dağıtılan ${money(allocation?.amount ?? 0)} kaldırılacak.`
      }
      note={
        target.kind === 'reverse'
          ? `Tahsilat artık müşterinin alacağı sayılmaz;${live > 0 ? ` ${live} dağıtım kaldırılır ve o işlerin kalan borcu geri gelir.` : ''} Kayıt silinmez, geri alındı olarak durur. Bu işlem geri alınamaz.`
          : 'Tutar müşterinin dağıtılmamış alacağına döner ve işin kalan borcu o kadar artar. Tahsilatın kendisi durur.'
      }
      status={settled ? (target.kind === 'reverse' ? 'Tahsilat geri alınmış. Bu pencereyi kapatabilirsiniz.' : 'Dağıtım kaldırılmış. Bu pencereyi kapatabilirsiniz.') : undefined}
      error={error}
      confirmLabel={target.kind === 'reverse' ? 'Tahsilatı geri al' : 'Dağıtımı kaldır'}
      confirmTone="danger"
      pending={send.isPending}
      confirmDisabled={settled || burnt || trimmed.length < 1 || trimmed.length > 300}
      onConfirm={confirm}
      onCancel={onClose}
    >
      <label className="field">
        <span className="field-label">Gerekçe</span>
        <textarea maxLength={300} required disabled={frozen || send.isPending} value={reason} onChange={(e) => setReason(e.target.value)} />
      </label>
    </ConfirmDialog>
  );
}
