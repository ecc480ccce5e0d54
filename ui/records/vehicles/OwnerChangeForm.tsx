import { useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { statusWord } from '../../foundation/format/status';
import { FormPanel } from '../../foundation/ui/FormPanel';
import type { Vehicle } from './api';
import { CustomerPicker, type PickedCustomer } from './CustomerPicker';
import { useLinkCustomer, useReassignOwner } from './mutations';
import { useOpenWork } from './queries';
import { displayPlate, ownerName, vehicleTitle } from './rules';
import type { OwnerReason } from './writes';

const REASONS: { value: OwnerReason; label: string }[] = [
  { value: 'WRONG_PERSON', label: 'Yanlış kişiyi eklemişim' },
  { value: 'OWNERSHIP_CHANGE', label: 'Araç sahiplik değiştiriyor' },
];

/** A new owner for a vehicle that has one; the open work is read first and shown. */
export function OwnerChangeForm({ vehicle, onDone, onClose }: { vehicle: Vehicle; onDone: (v: Vehicle, name: string) => void; onClose: () => void }) {
  const work = useOpenWork(vehicle.publicId);
  const [reason, setReason] = useState<OwnerReason | ''>('');
  const [customer, setCustomer] = useState<PickedCustomer | null>(null);
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const change = useReassignOwner();
  const w = work.data;
  const busy = w !== undefined && (w.serviceTotalCount > 0 || w.quoteTotalCount > 0);

  const submit = () => {
    setTried(true);
    if (!reason || !customer || !w) return;
    setProblem(null);
    const picked = customer;
    change.submit({ id: vehicle.publicId, customer: picked.publicId, reason }, { onSuccess: (v) => onDone(v, picked.name), onError: (e) => setProblem(problemOf(e)) });
  };

  return (
    <FormPanel
      title="Araç Sahibini Değiştir"
      subtitle={`${displayPlate(vehicle.plateNumber)} · Mevcut müşteri: ${ownerName(vehicle.customer) ?? '—'}`}
      submitLabel={busy ? 'Yine de değiştir' : 'Sahibi Değiştir'}
      submitDisabled={!work.isSuccess}
      pending={change.isPending}
      dirty={reason !== '' || customer !== null}
      problem={problem}
      onSubmit={submit}
      onClose={onClose}
    >
      {work.isPending && (
        <p className="hint" role="status">
          Açık işler okunuyor…
        </p>
      )}
      {work.isError && (
        <div className="form-error" role="alert">
          <p>
            Açık iş listesi alınamadı.
            <br />
            Denetlenmeden sahip değiştirilemez.
          </p>
          <button type="button" className="btn btn-secondary btn-small" onClick={() => void work.refetch()}>
            Yeniden dene
          </button>
        </div>
      )}
      {w && busy && (
        <div className="notice-band" role="note">
          <p>
            <strong>Bu araçta açık iş var. Sahibi yine de değiştirebilirsiniz.</strong>
          </p>
          <ul className="rec-list">
            {w.services.map((s) => (
              <li key={s.serviceNumber}>{[s.serviceNumber, s.serviceType].filter(Boolean).join(' · ')}</li>
            ))}
            {w.serviceTotalCount > w.services.length && <li>{`+${w.serviceTotalCount - w.services.length} kayıt daha`}</li>}
            {w.quotes.map((q) => (
              <li key={q.quoteNumber}>{`${q.quoteNumber} · Teklif · ${statusWord(q.status)}`}</li>
            ))}
            {w.quoteTotalCount > w.quotes.length && <li>{`+${w.quoteTotalCount - w.quotes.length} kayıt daha`}</li>}
          </ul>
          <p>Açık servis ve teklifler bu araçta kalır. Geçmiş müşteri kaydı değişmez; araç yeni müşteriye bağlanır.</p>
        </div>
      )}
      {w && !busy && <p className="hint">Bu araçta açık servis ya da teklif yok. Geçmiş müşteri kaydı değişmez; araç yeni müşteriye bağlanır.</p>}
      <div className="field">
        <label className="field-label" htmlFor="owner-reason">
          Neden
        </label>
        <select id="owner-reason" value={reason} onChange={(e) => setReason(e.target.value as OwnerReason | '')} aria-invalid={tried && !reason ? true : undefined} aria-describedby={tried && !reason ? 'owner-reason-error' : undefined}>
          <option value="">Neden seçin</option>
          {REASONS.map((r) => (
            <option key={r.value} value={r.value}>
              {r.label}
            </option>
          ))}
        </select>
        {tried && !reason && (
          <span className="field-error" id="owner-reason-error">
            Önce bir neden seçin.
          </span>
        )}
      </div>
      <CustomerPicker label="Yeni müşteri" placeholder="Ad veya telefon" value={customer} onChange={setCustomer} exclude={vehicle.customer?.publicId ?? null} allowAdd error={tried && !customer ? 'Yeni müşteri seçin.' : undefined} />
    </FormPanel>
  );
}

/** An owner for a vehicle that has none. */
export function LinkCustomerForm({ vehicle, onDone, onClose }: { vehicle: Vehicle; onDone: (v: Vehicle, name: string) => void; onClose: () => void }) {
  const [customer, setCustomer] = useState<PickedCustomer | null>(null);
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const link = useLinkCustomer();
  const submit = () => {
    setTried(true);
    if (!customer) return;
    setProblem(null);
    const picked = customer;
    link.submit({ id: vehicle.publicId, customer: picked.publicId }, { onSuccess: (v) => onDone(v, picked.name), onError: (e) => setProblem(problemOf(e)) });
  };
  return (
    <FormPanel
      title="Müşteri bağla"
      subtitle={`${displayPlate(vehicle.plateNumber)} · ${vehicleTitle(vehicle)}`}
      submitLabel="Müşteriyi Bağla"
      pending={link.isPending}
      dirty={customer !== null}
      problem={problem}
      onSubmit={submit}
      onClose={onClose}
    >
      <CustomerPicker label="Müşteri" placeholder="Ad veya telefon ile ara" value={customer} onChange={setCustomer} allowAdd error={tried && !customer ? 'Müşteri seçin.' : undefined} />
      <p className="hint">Araç bu müşteriye bağlanır. Servis ve teklif bundan sonra açılabilir.</p>
    </FormPanel>
  );
}
