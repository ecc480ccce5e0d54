import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { formatCents } from '../../foundation/format/money';
import { PaymentPick } from '../../operations/service-payments/PaymentPick';
import { listCustomerUnpaid, type OutstandingPage } from './api';
import { useRecordClients } from './clients';
import { useCustomerServices, useCustomerUnpaid } from './queries';
import { accountSummary } from './rules';

const money = (c: number) => formatCents(c);
type UnpaidRow = OutstandingPage['items'][number];

/** "Hesap ekstresi": the statement saved where the user chooses, as PDF or workbook. */
export function StatementButtons({ customerId }: { customerId: string }) {
  const { documents } = useServices();
  const [status, setStatus] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  if (!documents) return null;
  const save = async (target: 'customerStatementPdf' | 'customerStatementXlsx') => {
    if (saving) return;
    setSaving(true);
    setStatus('Ekstre hazırlanıyor…');
    try {
      const outcome = await documents.saveFile(target, customerId);
      setStatus(outcome === 'saved' ? 'Ekstre kaydedildi.' : null);
    } catch (e) {
      const p = problemOf(e);
      setStatus(p.detail ?? p.message);
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="rec-statement">
      <span className="field-label">Hesap ekstresi</span>
      <div className="rec-row-actions">
        <button type="button" className="btn btn-secondary btn-small" disabled={saving} onClick={() => void save('customerStatementPdf')}>
          Hesap ekstresi (PDF)
        </button>
        <button type="button" className="btn btn-secondary btn-small" disabled={saving} onClick={() => void save('customerStatementXlsx')}>
          Excel
        </button>
      </div>
      {status && (
        <span className="hint" role="status">
          {status}
        </span>
      )}
    </div>
  );
}

/** "Cari özet" with the debt box; a payment is taken on the chosen unpaid service. */
export function CustomerMoneySection({ customerId, canPay, onPay }: { customerId: string; canPay: boolean; onPay: (servicePublicId: string) => void }) {
  const services = useCustomerServices(customerId, true);
  const unpaid = useCustomerUnpaid(customerId, true);
  const { get } = useRecordClients();
  const [picking, setPicking] = useState<UnpaidRow[] | null>(null);

  if (services.isPending || unpaid.isPending) return <p className="muted">Cari özet okunuyor…</p>;
  if (services.isError || unpaid.isError) {
    const p = problemOf(services.error ?? unpaid.error);
    return (
      <div className="rec-section-error" role="alert">
        <span>{p.kind === 'forbidden' || p.status === 403 ? 'Cari özet: yetkiniz yok.' : 'Cari özet okunamadı.'}</span>
        <button type="button" className="btn btn-secondary btn-small" onClick={() => void Promise.all([services.refetch(), unpaid.refetch()])}>
          Yeniden dene
        </button>
      </div>
    );
  }
  const s = accountSummary({ items: services.data.items, total: services.data.pagination.total }, unpaid.data);

  const pay = async () => {
    const first = await listCustomerUnpaid(get, customerId, 0).catch(() => null);
    const rows = first?.items ?? [];
    if (rows.length === 1) onPay(rows[0]!.servicePublicId);
    else setPicking(rows);
  };

  return (
    <section className="rec-section" aria-label="Cari özet">
      <h3 className="rec-section-title">Cari özet</h3>
      <dl className="rec-sums">
        <div>
          <dt>Toplam servis tutarı</dt>
          <dd>{money(s.billedCents)}</dd>
        </div>
        <div>
          <dt>Tahsil edilen</dt>
          <dd>{money(s.paidCents)}</dd>
        </div>
        <div>
          <dt>Kalan</dt>
          <dd className={s.remainingCents > 0 ? 'rec-due' : undefined}>{money(s.remainingCents)}</dd>
        </div>
      </dl>
      <p className="hint">{s.servicesCut ? 'Tamamlanan servislere göre; ilk 100 servis toplandı.' : 'Tamamlanan servislere göre.'}</p>
      {s.unpaidCut && <p className="hint">Kalan, bekleyen ödemelerin ilk 1000 kaydına göre.</p>}
      {s.remainingCents > 0 && (
        <div className="rec-debt">
          <div>
            <strong>Kalan borç</strong>
            <span className="muted">{`${s.openCount} tamamlanan serviste`}</span>
          </div>
          <span className="rec-due strong">{money(s.remainingCents)}</span>
          {canPay && (
            <button type="button" className="btn btn-primary btn-small" onClick={() => void pay()}>
              Tahsilat Ekle
            </button>
          )}
        </div>
      )}
      {picking && (
        <PaymentPick
          rows={picking}
          onPick={(id) => {
            setPicking(null);
            onPay(id);
          }}
          onClose={() => setPicking(null)}
        />
      )}
    </section>
  );
}
