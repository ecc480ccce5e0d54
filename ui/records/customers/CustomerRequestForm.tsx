import './records.css';
import { useRef } from 'react';
import { requireGet } from '../../foundation/api/requireClient';
import type { FormProps } from '../../foundation/shell/forms';
import { useToast } from '../../foundation/ui/Toasts';
import { getCustomer } from './api';
import { useRecordClients } from './clients';
import { CustomerForm } from './CustomerForm';
import { formFromSearch } from './rules';

/** The customer form asked for by another screen; the saved (or found) customer goes back to it. */
export default function CustomerRequestForm({ request, onDone }: FormProps<'customer'>) {
  const toast = useToast();
  const { get } = useRecordClients();
  const finished = useRef(false);
  const initial = useRef(formFromSearch(request.name ?? '')).current;
  const finish = (created: { publicId: string; name: string } | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(created);
  };
  return (
    <CustomerForm
      mode="create"
      initial={initial}
      onCreated={(c) => {
        toast(`Müşteri eklendi: ${c.displayName}`);
        finish({ publicId: c.publicId, name: c.displayName });
      }}
      onOpenExisting={(id) =>
        void getCustomer(requireGet(get), id)
          .then((c) => finish({ publicId: c.publicId, name: c.displayName }))
          .catch(() => finish(null))
      }
      onClose={() => finish(null)}
    />
  );
}
