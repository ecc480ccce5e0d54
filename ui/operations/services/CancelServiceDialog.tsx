import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { formatCents } from '../../foundation/format/money';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { isPartJob, type Service } from './api';
import { useCancelService } from './mutations';
import { cancelReasons, cancelReasonText, OTHER_TYPE } from './validators';

/** Money collected is acknowledged in the request, so a cancel never silently strands a payment. */
export function CancelServiceDialog({ record, money, onDone, onClose }: { record: Service; money: boolean; onDone: () => void; onClose: () => void }) {
  const [choice, setChoice] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const cancel = useCancelService();
  const paid = record.paidAmountCents ?? 0;
  const collected = money && paid > 0;
  const reason = cancelReasonText(choice, note);
  const already = record.status === 'CANCELLED';

  const confirm = () => {
    if (already || reason === null) return;
    setError(null);
    cancel.submit({ id: record.publicId, reason, paidCents: paid }, { onSuccess: onDone, onError: (e) => setError(composeWriteMessage(problemOf(e))) });
  };

  return (
    <ConfirmDialog
      title="Servisi iptal etmek istiyor musunuz?"
      text={already ? 'Servis iptal edilmiş. Bu pencereyi kapatabilirsiniz.' : 'Bu servis tamamlanmış olarak işaretlenmeyecek. Servis kaydı geçmiş ve denetim amacıyla korunacaktır.'}
      note={
        already
          ? undefined
          : `İptal geri alınamaz. Servise bağlı bir teklif varsa onaylanmış duruma döner ve servisten ayrılır; ayrılan stok serbest kalır.${
              collected ? ` ${formatCents(paid)} tahsil edilmiş. Ödeme kaydı durur; iptal bu tutarı iade etmez ve ödeme satırlarını silmez. İade veya düzeltme ayrıdır.` : ''
            }`
      }
      error={error}
      confirmLabel={collected ? 'Yine de iptal et' : 'Servisi İptal Et'}
      confirmDisabled={already || reason === null}
      pending={cancel.isPending}
      onConfirm={confirm}
      onCancel={onClose}
    >
      {!already && (
        <div className="svc-dialog-fields">
          <label className="field">
            <span className="field-label">İptal nedeni</span>
            <select className="svc-input" value={choice} onChange={(e) => setChoice(e.target.value)}>
              <option value="" disabled>
                Neden seçin
              </option>
              {cancelReasons(isPartJob(record)).map((r) => (
                <option key={r} value={r}>
                  {r}
                </option>
              ))}
            </select>
          </label>
          {choice === OTHER_TYPE && (
            <label className="field">
              <span className="field-label">Kısa not</span>
              <input value={note} maxLength={120} onChange={(e) => setNote(e.target.value)} />
            </label>
          )}
        </div>
      )}
    </ConfirmDialog>
  );
}
