/**
 * The amounts part of a service workspace.
 *
 * Props: `record` — the service record as the workspace read it (the strict description in
 * operations/services/api.ts). The section shows, for an open record the user may edit, why
 * its amounts cannot be edited here, or the "Tutarları Düzenle" action that opens the form.
 * The workspace's own menu may open the same form through `AmountsForm`.
 */
import { useState } from 'react';
import type { Service } from '../services/api';
import { AmountsForm } from './AmountsForm';
import { amountsBlocker } from './blockers';
import { BlockerView } from './BlockerView';
import { useLiveRecord } from './useLiveRecord';

export interface ServiceAmountsSectionProps {
  record: Service;
}

export function ServiceAmountsSection({ record: given }: ServiceAmountsSectionProps) {
  const record = useLiveRecord(given);
  const [open, setOpen] = useState(false);
  if (record.status !== 'IN_PROGRESS' || !record.canEdit) return null;
  const blocker = amountsBlocker(record);
  return (
    <section className="ws-section amounts-section" aria-label="Tutar düzenleme">
      {blocker ? (
        <>
          <h3 className="ws-section-title">Tutar düzenleme</h3>
          <BlockerView blocker={blocker} />
        </>
      ) : (
        <button type="button" className="btn btn-secondary" onClick={() => setOpen(true)}>
          Tutarları Düzenle
        </button>
      )}
      {open && <AmountsForm record={record} onClose={() => setOpen(false)} />}
    </section>
  );
}
