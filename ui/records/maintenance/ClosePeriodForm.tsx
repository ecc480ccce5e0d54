import { useState } from 'react';
import { isCalendarDay } from '../../foundation/format/dates';
import { formatPlate } from '../../foundation/format/plate';
import { FieldGroup } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useRecordClients } from '../customers/clients';
import { buildCloseRequest, CLOSE_REASONS, closeMaintenancePeriod, type CloseReason, type CloseRequest, type CloseResult, type MaintenancePeriod } from './api';
import { DAY_ERROR, DueDayField } from './DueDayField';
import { HeldNotice } from './HeldNotice';
import { REASON_LABELS } from './rules';
import { useHeldWrite } from './useHeldWrite';

export function ClosePeriodForm({ period, onClosed, onClosedElsewhere, onClose }: { period: MaintenancePeriod; onClosed: (r: CloseResult) => void; onClosedElsewhere: () => void; onClose: () => void }) {
  const { write } = useRecordClients();
  const [reason, setReason] = useState<CloseReason | null>(null);
  const [follow, setFollow] = useState(false);
  const [day, setDay] = useState('');
  const [tried, setTried] = useState(false);
  const held = useHeldWrite((r: CloseRequest) => closeMaintenancePeriod(write, period.publicId, r));
  const locked = held.unknown || held.pending;

  const pick = (r: CloseReason) => {
    setReason(r);
    setFollow(r === 'replaced');
  };
  const submit = () => {
    setTried(true);
    if (!held.unknown && (!reason || (follow && !isCalendarDay(day)))) return;
    void held.submit(
      () => buildCloseRequest(reason!, follow ? day : null),
      onClosed,
      (p) => {
        if (p.code !== 'MAINTENANCE_CLOSED') return false;
        onClosedElsewhere();
        return true;
      },
    );
  };
  return (
    <FormPanel
      title="Dönemi Kapat"
      subtitle={formatPlate(period.vehicle.plateNumber)}
      submitLabel={held.unknown ? 'Yeniden gönder' : follow ? 'Kapat ve Yeni Aç' : 'Dönemi Kapat'}
      pending={held.pending}
      dirty={reason !== null}
      problem={held.problem}
      onSubmit={submit}
      onClose={onClose}
    >
      {held.unknown && <HeldNotice title="Yanıt alınamadı. Dönem kapatılmış olabilir." text="“Yeniden gönder” aynı isteği bir kez daha yollar. Seçimler değiştirilemez." />}
      <p className="hint">İletişim veya servis başlatmak dönemi kapatmaz. Kapalı kayıt geçmişte kalır.</p>
      <FieldGroup label="Neden" error={tried && !reason ? 'Bir neden seçin.' : null}>
        {CLOSE_REASONS.map((r) => (
          <button key={r} type="button" className={`segment ${reason === r ? 'on' : ''}`} aria-pressed={reason === r} disabled={locked} onClick={() => pick(r)}>
            {REASON_LABELS[r]}
          </button>
        ))}
      </FieldGroup>
      <label className="check">
        <input type="checkbox" checked={follow} disabled={locked} onChange={(e) => setFollow(e.target.checked)} />
        <span>
          Yeni takip aç <span className="hint">İsteğe bağlı · aynı araçta tek aktif dönem</span>
        </span>
      </label>
      {follow && <DueDayField value={day} onChange={setDay} error={tried && !isCalendarDay(day) ? DAY_ERROR : null} disabled={locked} />}
    </FormPanel>
  );
}
