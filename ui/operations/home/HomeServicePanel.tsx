import { useState } from 'react';
import { useToast } from '../../foundation/ui/Toasts';
import { AmountsForm } from '../service-amounts/AmountsForm';
import { plateOf } from '../service-amounts/recordLabels';
import type { Service } from '../services/api';
import type { ServiceAccess } from '../services/access';
import { CancelServiceDialog } from '../services/CancelServiceDialog';
import { DeleteServiceDialog } from '../services/DeleteServiceDialog';
import { EditDetailsForm } from '../services/EditDetailsForm';
import { EditNotesForm } from '../services/EditNotesForm';
import { ServicePanel } from '../services/ServicePanel';

type Form = { kind: 'edit' | 'notes' | 'amounts' | 'cancel' | 'delete'; record: Service } | null;

/**
 * The Services screen's detail panel, opened over home with the same forms; the service forms
 * open over it, and "Servisler sayfasında aç" takes the record to its own screen.
 */
export function HomeServicePanel({ id, demo, access, canWrite, onOpenInServices, onChanged, onClose }: { id: string; demo: boolean; access: ServiceAccess; canWrite: boolean; onOpenInServices: (id: string) => void; onChanged: () => void; onClose: () => void }) {
  const toast = useToast();
  const [form, setForm] = useState<Form>(null);
  const done = (text: string) => {
    setForm(null);
    toast(text);
    onChanged();
  };
  const handlers = (record: Service) => ({
    edit: () => setForm({ kind: 'edit', record }),
    notes: () => setForm({ kind: 'notes', record }),
    amounts: () => setForm({ kind: 'amounts', record }),
    cancel: () => setForm({ kind: 'cancel', record }),
    delete: () => setForm({ kind: 'delete', record }),
    openInServices: () => onOpenInServices(record.publicId),
  });
  return (
    <>
      {(form === null || form.kind === 'cancel' || form.kind === 'delete') && <ServicePanel key={id} id={id} demo={demo} inHome access={access} canWrite={canWrite} handlers={handlers} onClose={onClose} />}
      {form?.kind === 'edit' && <EditDetailsForm record={form.record} subtitle={plateOf(form.record)} onSaved={() => done('Servis bilgileri kaydedildi.')} onClose={() => setForm(null)} />}
      {form?.kind === 'notes' && <EditNotesForm record={form.record} subtitle={plateOf(form.record)} onSaved={() => done('Notlar kaydedildi.')} onClose={() => setForm(null)} />}
      {form?.kind === 'amounts' && (
        <AmountsForm
          record={form.record}
          onClose={() => {
            setForm(null);
            onChanged();
          }}
        />
      )}
      {form?.kind === 'cancel' && <CancelServiceDialog record={form.record} money={access.money} onDone={() => done('Servis iptal edildi.')} onClose={() => setForm(null)} />}
      {form?.kind === 'delete' && (
        <DeleteServiceDialog
          record={form.record}
          money={access.money}
          onDone={() => {
            done('Servis silindi.');
            onClose();
          }}
          onClose={() => setForm(null)}
        />
      )}
    </>
  );
}
