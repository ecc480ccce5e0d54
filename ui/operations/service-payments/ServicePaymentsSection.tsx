/**
 * Payments, completion and the documents of a service workspace.
 *
 * Props: `record` — the service record as the workspace read it (the strict description in
 * operations/services/api.ts); `onChanged` — called after a payment form closes or a completion
 * finishes, so the workspace reads its record again; `onCompleted` — called when the user leaves the "Servis
 * tamamlandı" dialog, so the screen can say so and read its list again (when absent the
 * section shows the toast itself). The workspace shows the paid and remaining amounts; this
 * section holds the actions the record's state allows: completing, taking a payment, saving
 * the service PDF and writing to the customer on WhatsApp.
 */
import { useState } from 'react';
import { useToast } from '../../foundation/ui/Toasts';
import { customerOf, plateOf } from '../service-amounts/recordLabels';
import { useLiveRecord } from '../service-amounts/useLiveRecord';
import { isPartJob, type Service } from '../services/api';
import type { ServiceAccess } from '../services/access';
import { useFormRequests } from '../services/useFormRequests';
import { CompletionForm } from './CompletionForm';
import { NextStepsDialog } from './NextStepsDialog';
import { PaymentForm } from './PaymentForm';
import { money } from './paymentRules';
import { usePaymentState } from './queries';
import { useServiceDocuments } from './useServiceDocuments';

export interface ServicePaymentsSectionProps {
  record: Service;
  access: ServiceAccess;
  onCompleted?: (record: Service) => void;
  /** Called after the section saved something, so the workspace reads the record again. */
  onChanged?: () => void;
}

export function ServicePaymentsSection({ record: given, access, onCompleted, onChanged }: ServicePaymentsSectionProps) {
  const record = useLiveRecord(given);
  const toast = useToast();
  const requests = useFormRequests();
  const [form, setForm] = useState<'pay' | 'complete' | null>(null);
  const [done, setDone] = useState<Service | null>(null);
  const shown = done ?? record;
  const payments = usePaymentState(record.publicId, record.status !== 'CANCELLED');
  const docs = useServiceDocuments(shown);
  if (record.status === 'CANCELLED') return null;

  const s = payments.data;
  const remaining = s?.remainingAmountCents ?? record.remainingAmountCents ?? 0;
  const open = record.status === 'IN_PROGRESS';
  const completed = record.status === 'COMPLETED';
  // A completed service still owed money puts taking it first and keeps the PDF short.
  const collecting = completed && remaining > 0 && access.payments;
  const canPdf = docs.canPdf && access.edit;

  const leaveDone = () => {
    const r = done!;
    setDone(null);
    onChanged?.();
    if (onCompleted) onCompleted(r);
    else toast(`Servis tamamlandı: ${plateOf(r)}`);
  };

  return (
    <section className="ws-section payments-section" aria-label="Tahsilat ve tamamlama">
      {payments.isError && !payments.data && (
        <p className="ws-status is-bad">
          Tahsilat bilgileri okunamadı.{' '}
          <button type="button" className="link-btn" onClick={() => void payments.refetch()}>
            Yeniden dene
          </button>
        </p>
      )}
      <div className="ws-actions">
        {open && record.canEdit && access.edit && (
          <button type="button" className="btn btn-primary" onClick={() => setForm('complete')}>
            Servisi Tamamla
          </button>
        )}
        {((open && access.payments) || collecting) && (
          <button type="button" className="btn btn-secondary" onClick={() => setForm('pay')}>
            Tahsilat Ekle
          </button>
        )}
        {completed && canPdf && (
          <button type="button" className="btn btn-secondary" onClick={docs.savePdf}>
            {collecting ? 'PDF' : "PDF'yi Kaydet"}
          </button>
        )}
        {completed && !collecting && docs.canWhatsApp && (
          <button type="button" className="btn btn-secondary" onClick={docs.openWhatsApp}>
            WhatsApp
          </button>
        )}
      </div>
      {docs.pdf && <p className={`ws-status ${docs.pdf.bad ? 'is-bad' : ''}`} role="status">{docs.pdf.text}</p>}
      {docs.wa && <p className={`ws-status ${docs.wa.bad ? 'is-bad' : ''}`} role="status">{docs.wa.text}</p>}
      {form === 'pay' && (
        <PaymentForm
          record={shown}
          onClose={() => {
            setForm(null);
            onChanged?.();
          }}
        />
      )}
      {form === 'complete' && (
        <CompletionForm
          record={record}
          onClose={() => setForm(null)}
          onDone={(r) => {
            setForm(null);
            setDone(r);
          }}
        />
      )}
      {done && form === null && (
        <NextStepsDialog
          summary={`${plateOf(done)} · ${customerOf(done)} · Toplam Tutar ${money(done.finalTotalCents ?? done.totalPriceCents ?? 0)}${s ? ` · Kalan ${money(s.remainingAmountCents)}` : ''}`}
          canPay={access.payments}
          canPdf={canPdf}
          pdfStatus={docs.pdf}
          onPay={() => {
            leaveDone();
            setForm('pay');
          }}
          onReminder={
            access.reminder && !isPartJob(done) && done.vehiclePublicId
              ? () => {
                  const vehicle = done.vehiclePublicId!;
                  leaveDone();
                  requests.addReminder(vehicle, plateOf(done));
                }
              : null
          }
          onPdf={docs.savePdf}
          onClose={leaveDone}
        />
      )}
    </section>
  );
}
