import { useEffect, useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { formatPhone } from '../../foundation/format/phone';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useCustomerList } from '../../records/customers/queries';
import { assignVehicleCustomer } from './writes';
import { ChosenValue } from './ChosenValue';
import { Icon } from '../../foundation/ui/Icon';
import { useFormRequests } from './useFormRequests';

export interface AssignTarget {
  vehiclePublicId: string;
  servicePublicId: string;
  plate: string;
}

export function AssignCustomerForm({ target, onDone, onClose }: { target: AssignTarget; onDone: (name: string) => void; onClose: () => void }) {
  const { apiWrite } = useServices();
  const requests = useFormRequests();
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<{ publicId: string; name: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [problem, setProblem] = useState<Problem | null>(null);
  useEffect(() => {
    const t = setTimeout(() => setSearch(typed.trim()), 250);
    return () => clearTimeout(t);
  }, [typed]);
  const customers = useCustomerList({ limit: 8, ...(search ? { search } : {}) });
  const assign = useWriteAction({
    mutationFn: (c: { publicId: string; name: string }) => assignVehicleCustomer(apiWrite!, target.vehiclePublicId, c.publicId, target.servicePublicId),
  });

  const submit = () => {
    if (!chosen) return setError('Müşteri seçin.');
    setError(null);
    setProblem(null);
    const picked = chosen;
    assign.submit(picked, { onSuccess: () => onDone(picked.name), onError: (e) => setProblem(problemOf(e)) });
  };

  return (
    <FormPanel
      title="Müşteri Bağla"
      subtitle={`${target.plate} · Servisi tamamlamak için araçta bir müşteri kayıtlı olmalı.`}
      submitLabel="Müşteriyi Bağla"
      pending={assign.isPending}
      dirty={chosen !== null}
      problem={problem}
      onSubmit={submit}
      onClose={onClose}
    >
      <div className="field">
        <span className="field-label">Müşteri</span>
        {chosen ? (
          <ChosenValue label={chosen.name} onChange={() => setChosen(null)} />
        ) : (
          <>
            <input type="search" aria-label="Müşteri" placeholder="Ad veya telefon ile ara" value={typed} onChange={(e) => setTyped(e.target.value)} aria-invalid={error !== null} />
            <ul className="svc-results" role="listbox" aria-label="Müşteriler">
              {(customers.data ?? []).map((c) => (
                <li key={c.publicId}>
                  <button type="button" role="option" aria-selected={false} onClick={() => setChosen({ publicId: c.publicId, name: c.displayName })}>
                    <span>{c.displayName}</span>
                    {c.phone && <span className="svc-muted">{formatPhone(c.phone)}</span>}
                  </button>
                </li>
              ))}
              <li>
                <button type="button" role="option" aria-selected={false} className="svc-results-add" onClick={() => requests.addCustomer((c) => setChosen({ publicId: c.publicId, name: c.name }))}>
                  <Icon name="plus" size={14} />
                  <span>Yeni müşteri ekle</span>
                </button>
              </li>
            </ul>
          </>
        )}
        {error && <span className="field-error">{error}</span>}
      </div>
    </FormPanel>
  );
}
