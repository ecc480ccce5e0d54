import { useId, useState } from 'react';
import { formatCents } from '../../foundation/format/money';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { matchPayable, type Payable } from './homeRules';

/** "Tahsilat Ekle" from home: first the service the payment is for, then its payment form. */
export function PaymentPick({ candidates, onPick, onClose }: { candidates: Payable[]; onPick: (servicePublicId: string) => void; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  const [tried, setTried] = useState(false);
  const id = useId();
  const shown = matchPayable(candidates, query);
  const picked = chosen !== null && shown.some((p) => p.id === chosen) ? chosen : null;
  return (
    <FormPanel
      title="Tahsilat Ekle"
      subtitle="Önce tahsilat alınacak servisi seçin."
      submitLabel="Devam"
      pending={false}
      dirty={false}
      problem={null}
      onSubmit={() => {
        setTried(true);
        if (picked) onPick(picked);
      }}
      onClose={onClose}
    >
      <div className="field">
        <label className="field-label" htmlFor={`${id}-q`}>
          Servis ara
        </label>
        <input
          id={`${id}-q`}
          className="svc-input"
          type="search"
          autoFocus
          placeholder="Plaka, müşteri veya servis no ara"
          aria-describedby={`${id}-hint`}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') {
              e.preventDefault();
              document.getElementById(`${id}-list`)?.querySelector<HTMLElement>('[role="radio"]')?.focus();
            }
          }}
        />
        <span id={`${id}-hint`} className="field-hint">
          Ödemesi bekleyen servisler listelenir.
        </span>
      </div>
      {shown.length === 0 ? (
        <p className="muted">{candidates.length === 0 ? 'Tahsilatı bekleyen servis yok.' : 'Aramayla eşleşen servis yok.'}</p>
      ) : (
        <div id={`${id}-list`} className="home-pick" role="radiogroup" aria-label="Ödemesi bekleyen servisler">
          {shown.map((p) => (
            <button key={p.id} type="button" role="radio" aria-checked={picked === p.id} className={`home-pick-row ${picked === p.id ? 'on' : ''}`} onClick={() => setChosen(p.id)} onDoubleClick={() => onPick(p.id)}>
              <strong>{p.plate}</strong>
              <span>{[p.customer, p.title, p.number].filter(Boolean).join(' · ')}</span>
              <span className="num">{formatCents(p.remaining)}</span>
            </button>
          ))}
        </div>
      )}
      {tried && !picked && shown.length > 0 && <p className="field-error">Bir servis seçin.</p>}
    </FormPanel>
  );
}
