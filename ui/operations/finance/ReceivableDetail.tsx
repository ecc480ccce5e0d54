import { useQuery } from '@tanstack/react-query';
import { formatDay } from '../../foundation/format/dates';
import { formatPhone } from '../../foundation/format/phone';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { money } from '../../records/customers/accountRules';
import { useRecordClients } from '../../records/customers/clients';
import { methodLabel } from '../service-payments/paymentRules';
import { usePaymentState } from '../service-payments/queries';
import { getService } from '../services/api';
import { FinanceProblem } from './FinanceProblem';
import { financeKey } from './queries';
import { receivableAmounts, type Receivable } from './rules';

const LINE_KIND: Record<string, string> = { PART: 'Parça', OPERATION: 'İşçilik' };

interface Props {
  row: Receivable;
  canPay: boolean;
  commercial: boolean;
  onPay: () => void;
  onOpenService: () => void;
  onClose: () => void;
}

/** "Alacak detayı": one receivable with its amounts, lines and payments, read fresh. */
export function ReceivableDetail({ row, canPay, commercial, onPay, onOpenService, onClose }: Props) {
  const { get, scope } = useRecordClients();
  const service = useQuery({ queryKey: financeKey(scope, 'receivable', { id: row.id }), queryFn: () => getService(get, row.id), ...NEVER_CACHED });
  const payments = usePaymentState(row.id);
  const s = service.data;
  const amounts = receivableAmounts(row, payments.data ?? null);
  const fact = (label: string, value: string | null | undefined) => (
    <div key={label}>
      <dt>{label}</dt>
      <dd>{value || '—'}</dd>
    </div>
  );
  return (
    <SidePanel
      title="Alacak detayı"
      subtitle={`${row.plate} · ${row.customer}`}
      modal={false}
      onClose={onClose}
      footer={
        <>
          {canPay && (
            <button type="button" className="btn btn-primary" onClick={onPay}>
              Tahsilat Ekle
            </button>
          )}
          <button type="button" className="btn btn-secondary" onClick={onOpenService}>
            Servisi aç
          </button>
        </>
      }
    >
      <p>
        {row.partJob && <span className="chip">Parça işi</span>} <span className="chip">{row.state}</span>{' '}
        {row.tag && <span className={`chip ${row.tag === 'Yeni' ? '' : row.tag === 'Yaklaşıyor' ? 'fin-warn' : 'fin-alarm'}`}>{row.tag}</span>}
      </p>
      <h4>Tutarlar</h4>
      <dl className="rec-sums">
        {fact('Toplam Tutar', money(amounts.total))}
        {fact('Ödenen', money(amounts.paid))}
        {fact('Kalan', money(amounts.remaining))}
      </dl>
      <h4>Servis bilgileri</h4>
      <dl className="rec-sums">
        {row.partJob ? (
          <>
            {fact('Getiren', row.broughtByName)}
            {fact('Getiren telefonu', row.broughtByPhone ? formatPhone(row.broughtByPhone) : null)}
          </>
        ) : (
          <>
            {fact('Telefon', row.phone ? formatPhone(row.phone) : null)}
            {fact('Araç', row.vehicle)}
          </>
        )}
        {fact('Tamamlanma', row.completedAt ? formatDay(row.completedAt) : null)}
        {fact('Servis no', s?.serviceNumber)}
      </dl>
      {service.isPending && <p className="muted">Yükleniyor…</p>}
      {service.isError && <FinanceProblem noun="Servis" error={service.error} onRetry={() => void service.refetch()} />}
      {s && (
        <>
          <h4>{`Kalemler · ${s.items.length}`}</h4>
          {s.items.length === 0 ? (
            <p className="muted">Bu serviste kalem yok.</p>
          ) : (
            <table className="table fin-table">
              <thead>
                <tr>
                  <th>Kalem</th>
                  <th>Tür</th>
                  <th>Tutar</th>
                </tr>
              </thead>
              <tbody>
                {s.items.map((l) => (
                  <tr key={l.id}>
                    <td>{l.title}</td>
                    <td>{LINE_KIND[l.lineKind ?? ''] ?? '—'}</td>
                    <td>{l.lineChargeCents === null ? '—' : money(l.lineChargeCents)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
      <h4>Tahsilatlar</h4>
      {payments.isPending && <p className="muted">Tahsilatlar okunuyor…</p>}
      {payments.isError && (
        <div className="rec-section-error" role="alert">
          <span>Tahsilatlar okunamadı.</span>
          <button type="button" className="btn btn-secondary btn-small" onClick={() => void payments.refetch()}>
            Yeniden dene
          </button>
        </div>
      )}
      {payments.data &&
        (payments.data.paymentRows.length === 0 ? (
          <p className="muted">Henüz tahsilat yok.</p>
        ) : (
          <ul className="rec-list" aria-label="Tahsilatlar">
            {payments.data.paymentRows.map((p) => (
              <li key={p.publicId} className="fin-line">
                <span>{methodLabel(p.paymentMethod)}</span> <span className="muted">{formatDay(p.createdAt)}</span> <strong>{money(p.amountCents)}</strong>
              </li>
            ))}
          </ul>
        ))}
      <h4>İşletme içi</h4>
      <dl className="rec-sums">
        {commercial ? (
          <div>
            <dt>Kâr</dt>
            <dd className={s?.estimatedProfitCents != null && s.estimatedProfitCents < 0 ? 'fin-negative' : undefined}>{s?.estimatedProfitCents == null ? '—' : money(s.estimatedProfitCents)}</dd>
          </div>
        ) : (
          fact('Kâr', 'Yalnız yetkili roller')
        )}
      </dl>
    </SidePanel>
  );
}
