import { useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useShellDirty } from './useShellDirty';
import { isPartJob, type Service } from './api';
import { useSaveNotes } from './mutations';
import { NOTE_ERROR, NOTE_MAX } from './validators';

const norm = (t: string | null | undefined) => t?.trim() ?? '';

export function EditNotesForm({ record, subtitle, onSaved, onClose }: { record: Service; subtitle: string; onSaved: () => void; onClose: () => void }) {
  const partJob = isPartJob(record);
  const [internal, setInternal] = useState(record.internalNote ?? '');
  const [customer, setCustomer] = useState(record.customerNote ?? '');
  // What the service holds now; a retry after a half-saved attempt compares against this.
  const [saved, setSaved] = useState({ internal: norm(record.internalNote), customer: norm(record.customerNote) });
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const save = useSaveNotes((note) => setSaved((s) => ({ ...s, internal: norm(note) })));

  const internalChanged = norm(internal) !== saved.internal;
  const customerChanged = norm(customer) !== saved.customer;
  const internalError = internalChanged && norm(internal).length > NOTE_MAX;
  const customerError = customerChanged && norm(customer).length > NOTE_MAX;
  useShellDirty(internalChanged || customerChanged);

  const submit = () => {
    setTried(true);
    if (internalError || customerError) return;
    if (!internalChanged && !customerChanged) return onClose();
    setProblem(null);
    save.submit(
      { id: record.publicId, internal: internalChanged ? internal : null, customer: customerChanged ? customer : null },
      { onSuccess: onSaved, onError: (e) => setProblem(problemOf(e)) },
    );
  };

  return (
    <FormPanel title="Notları Düzenle" subtitle={subtitle} pending={save.isPending} dirty={internalChanged || customerChanged} problem={problem} onSubmit={submit} onClose={onClose}>
      <label className="field">
        <span className="field-label">Servis notu</span>
        <textarea className="svc-input" rows={4} value={internal} placeholder="Not ekleyin (isteğe bağlı)..." onChange={(e) => setInternal(e.target.value)} aria-invalid={tried && internalError} />
        <span className="hint">Yalnızca işletme içinde görünür.</span>
        {tried && internalError && <span className="field-error">{NOTE_ERROR}</span>}
      </label>
      <label className="field">
        <span className="field-label">Müşteri notu</span>
        <textarea className="svc-input" rows={4} value={customer} placeholder="Müşteriye iletmek istediğiniz notu yazın." onChange={(e) => setCustomer(e.target.value)} aria-invalid={tried && customerError} />
        <span className="hint">{partJob ? 'Müşteriye iletilecek not. Servis notundan ayrı tutulur.' : "Bu not müşteriye gösterilir: servis PDF'inde ve paylaşım linkinde görünür."}</span>
        {tried && customerError && <span className="field-error">{NOTE_ERROR}</span>}
      </label>
    </FormPanel>
  );
}
