import { useState, type ReactNode } from 'react';
import { formatPlate } from '../../foundation/format/plate';
import { searchForm } from '../../foundation/format/text';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { money } from './paymentRules';

/** What the pick needs of a payable service: an outstanding-payments row has all of it. */
export interface PayableRow {
  servicePublicId: string;
  /** The record number, where the caller has it (the open services do). */
  number?: string | null;
  title?: string | null;
  serviceType?: string | null;
  partType?: string | null;
  remainingAmountCents: number;
  vehicle: { plateNumber: string } | null;
  customer?: { displayName?: string; fullName: string | null };
}

/** Plate, customer, title, record number and service id, ignoring Turkish case and white space. */
export function matchesPayable(r: PayableRow, query: string): boolean {
  const q = searchForm(query);
  if (q === '') return true;
  return [r.vehicle?.plateNumber ?? r.partType ?? '', r.customer?.displayName ?? r.customer?.fullName ?? '', r.title ?? '', r.serviceType ?? '', r.number ?? '', r.servicePublicId].some((f) => searchForm(f).includes(q));
}

interface Props {
  /** The payable services; null while they load. */
  rows: PayableRow[] | null;
  /** Shown in place of the list when the rows could not be read. */
  problem?: ReactNode;
  notes?: string[];
  onPick: (servicePublicId: string) => void;
  onClose: () => void;
}

/** "Tahsilat Ekle": the service a payment is taken on is chosen first, then its payment form opens. */
export function PaymentPick({ rows, problem, notes = [], onPick, onClose }: Props) {
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  const shown = (rows ?? []).filter((r) => matchesPayable(r, query));
  return (
    <ConfirmDialog
      title="Tahsilat Ekle"
      text="Önce tahsilat alınacak servisi seçin."
      confirmLabel="Devam"
      confirmTone="primary"
      confirmDisabled={chosen === null}
      onConfirm={() => chosen && onPick(chosen)}
      onCancel={onClose}
    >
      <label className="field">
        <span className="sr-only">Servis ara</span>
        <input type="search" placeholder="Plaka, müşteri veya servis no ara" value={query} onChange={(e) => setQuery(e.target.value)} />
        <span className="hint">Ödemesi bekleyen servisler listelenir.</span>
      </label>
      {notes.map((n) => (
        <p key={n} className="hint">
          {n}
        </p>
      ))}
      {problem ??
        (rows === null ? (
          <p className="muted" role="status">
            Bekleyen ödemeler yükleniyor.
          </p>
        ) : (
          <ul className="rec-results" role="listbox" aria-label="Ödemesi bekleyen servisler">
            {rows.length === 0 && <li className="muted">Tahsilatı bekleyen servis yok.</li>}
            {rows.length > 0 && shown.length === 0 && <li className="muted">Aramayla eşleşen servis yok.</li>}
            {shown.map((r) => (
              <li key={r.servicePublicId}>
                <button type="button" role="option" aria-selected={chosen === r.servicePublicId} className={chosen === r.servicePublicId ? 'is-chosen' : undefined} onClick={() => setChosen(r.servicePublicId)}>
                  <span>{[r.vehicle ? formatPlate(r.vehicle.plateNumber) : r.partType, r.title ?? r.serviceType].filter(Boolean).join(' · ')}</span>
                  <span className="rec-due">{money(r.remainingAmountCents)}</span>
                </button>
              </li>
            ))}
          </ul>
        ))}
    </ConfirmDialog>
  );
}
