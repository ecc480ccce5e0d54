import { useState } from 'react';
import { isCalendarDay } from '../../foundation/format/dates';
import { formatPlate } from '../../foundation/format/plate';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useRecordClients } from '../customers/clients';
import { changeDueDay, type MaintenancePeriod } from './api';
import { DAY_ERROR, DueDayField } from './DueDayField';
import { HeldNotice } from './HeldNotice';
import { dotted } from './rules';
import { useHeldWrite } from './useHeldWrite';

export function EditDueForm({ period, onSaved, onClosedElsewhere, onClose }: { period: MaintenancePeriod; onSaved: (p: MaintenancePeriod) => void; onClosedElsewhere: () => void; onClose: () => void }) {
  const { write } = useRecordClients();
  const [day, setDay] = useState(period.nextMaintenanceDate);
  const held = useHeldWrite((d: string) => changeDueDay(write, period.publicId, d));
  const unchanged = day === period.nextMaintenanceDate;
  const valid = isCalendarDay(day);
  const submit = () => {
    if (!valid || (unchanged && !held.unknown)) return;
    void held.submit(
      () => day,
      onSaved,
      (p) => {
        if (p.code !== 'MAINTENANCE_CLOSED') return false;
        onClosedElsewhere();
        return true;
      },
    );
  };
  return (
    <FormPanel
      title="Bakımı Düzenle"
      subtitle={`${formatPlate(period.vehicle.plateNumber)} · ${period.customer?.fullName ?? '—'}`}
      submitLabel={held.unknown ? 'Yeniden kaydet' : 'Kaydet'}
      submitDisabled={!held.unknown && unchanged}
      pending={held.pending}
      dirty={!unchanged}
      problem={held.problem}
      onSubmit={submit}
      onClose={onClose}
    >
      {held.unknown && <HeldNotice title="Yanıt alınamadı. Tarih kaydedilmiş olabilir." />}
      <DueDayField
        value={day}
        onChange={setDay}
        error={valid ? null : DAY_ERROR}
        disabled={held.unknown || held.pending}
        hint={unchanged ? 'Tarih değişmedi; kaydedilecek bir şey yok.' : `Kayıtlı tarih: ${dotted(period.nextMaintenanceDate)}`}
      />
    </FormPanel>
  );
}
