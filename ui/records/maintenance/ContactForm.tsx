import { useState } from 'react';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { FieldGroup } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useRecordClients } from '../customers/clients';
import { buildContactRequest, CONTACT_METHODS, CONTACT_OUTCOMES, logContact, type ContactMethod, type ContactOutcome, type ContactRequest, type MaintenancePeriod } from './api';
import { HeldNotice } from './HeldNotice';
import { METHOD_LABELS, OUTCOME_LABELS } from './rules';
import { useHeldWrite } from './useHeldWrite';

export function ContactForm({ period, onSaved, onClosedElsewhere, onClose }: { period: MaintenancePeriod; onSaved: (p: MaintenancePeriod) => void; onClosedElsewhere: () => void; onClose: () => void }) {
  const { write } = useRecordClients();
  const [method, setMethod] = useState<ContactMethod | null>(null);
  const [outcome, setOutcome] = useState<ContactOutcome | null>(null);
  const [tried, setTried] = useState(false);
  const held = useHeldWrite((r: ContactRequest) => logContact(write, period.publicId, r));
  const locked = held.unknown || held.pending;
  const submit = () => {
    setTried(true);
    if (!held.unknown && (!method || !outcome)) return;
    void held.submit(
      () => buildContactRequest(method!, outcome!),
      onSaved,
      (p) => {
        if (p.code !== 'MAINTENANCE_CLOSED') return false;
        onClosedElsewhere();
        return true;
      },
    );
  };
  const subtitle = [formatPlate(period.vehicle.plateNumber), period.customer?.fullName, period.customer?.phone ? formatPhone(period.customer.phone) : null].filter(Boolean).join(' · ');
  return (
    <FormPanel
      title="İletişim Sonucu"
      subtitle={subtitle}
      submitLabel={held.unknown ? 'Yeniden kaydet' : 'Sonucu Kaydet'}
      pending={held.pending}
      dirty={method !== null || outcome !== null}
      problem={held.problem}
      onSubmit={submit}
      onClose={onClose}
    >
      {held.unknown && <HeldNotice title="Yanıt alınamadı. Kayıt yapılmış olabilir." />}
      <FieldGroup label="Kanal" error={tried && !method ? 'Bir kanal seçin.' : null}>
        {CONTACT_METHODS.map((m) => (
          <button key={m} type="button" className={`segment ${method === m ? 'on' : ''}`} aria-pressed={method === m} disabled={locked} onClick={() => setMethod(m)}>
            {METHOD_LABELS[m]}
          </button>
        ))}
      </FieldGroup>
      <FieldGroup label="Sonuç" error={tried && !outcome ? 'Bir sonuç seçin.' : null}>
        {CONTACT_OUTCOMES.map((o) => (
          <button key={o} type="button" className={`segment ${outcome === o ? 'on' : ''}`} aria-pressed={outcome === o} disabled={locked} onClick={() => setOutcome(o)}>
            {OUTCOME_LABELS[o]}
          </button>
        ))}
      </FieldGroup>
      <p className="hint">Bu kayıt müşteriye mesaj göndermez. Yalnız iletişimin sonucunu kaydeder.</p>
    </FormPanel>
  );
}
