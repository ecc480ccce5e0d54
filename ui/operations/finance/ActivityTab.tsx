import { useState } from 'react';
import { formatDateTime } from '../../foundation/format/dates';
import { useShell } from '../../foundation/shell/ShellContext';
import { money } from '../../records/customers/accountRules';
import type { ActivityItem, Period } from './api';
import { EXPENSE_METHOD_LABELS } from './expenseRules';
import { FinanceProblem } from './FinanceProblem';
import { PeriodSegments } from './PeriodSegments';
import { useActivity } from './queries';
import { useDebounced } from './useDebounced';
import { Segments } from '../../foundation/ui/Segments';

const KIND_TAGS: Record<ActivityItem['kind'], string> = { PAYMENT: 'Tahsilat', CORRECTION: 'Ödeme düzeltmesi', SERVICE_COMPLETED: 'Servis tamamlandı' };

/** "Tahsilatlar" (kind PAYMENT) and "İşlem Geçmişi": the money events of a period. */
export function ActivityTab({ period, onPeriod, search, kind, onOpen }: { period: Period; onPeriod: (p: Period) => void; search: string; kind?: 'PAYMENT'; onOpen: (servicePublicId: string) => void }) {
  const { setQuery } = useShell();
  const [filter, setFilter] = useState<ActivityItem['kind'] | undefined>(undefined);
  const q = useDebounced(search, 250);
  const pages = useActivity(period, q, kind ?? filter);
  const payments = kind === 'PAYMENT';
  const items = (pages.data?.pages ?? []).flatMap((p) => p.items);
  const loadAll = async () => {
    let r = await pages.fetchNextPage();
    while (r.hasNextPage && !r.isError) r = await r.fetchNextPage();
  };
  return (
    <section className="fin-tab" aria-label={payments ? 'Tahsilatlar' : 'İşlem Geçmişi'}>
      <div className="fin-filters">
        <PeriodSegments value={period} onChange={onPeriod} />
        {!payments && (
          <Segments
            label="İşlem türü"
            options={[
              [undefined, 'Tümü'],
              ['PAYMENT', 'Tahsilat'],
              ['SERVICE_COMPLETED', 'Servis'],
              ['CORRECTION', 'Düzeltme'],
            ] as const}
            value={filter}
            onChange={setFilter}
          />
        )}
      </div>
      {pages.isPending ? (
        <p className="muted">Yükleniyor…</p>
      ) : pages.isError && !pages.data ? (
        <FinanceProblem noun={payments ? 'Tahsilatlar' : 'İşlem geçmişi'} error={pages.error} onRetry={() => void pages.refetch()} />
      ) : items.length === 0 ? (
        <div className="state-block">
          {q ? (
            <>
              <h3>Aramayla eşleşen kayıt yok</h3>
              <p>{`“${q}” için sonuç bulunamadı. Plaka, müşteri ya da servis deneyin.`}</p>
              <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
                Aramayı temizle
              </button>
            </>
          ) : (
            <>
              <h3>{payments ? 'Bu dönemde tahsilat yok.' : 'Bu dönemde işlem yok.'}</h3>
              <p>Dönemi değiştirerek daha eski kayıtları görebilirsiniz.</p>
            </>
          )}
        </div>
      ) : (
        <table className="table fin-table">
          <thead>
            <tr>
              <th>Tarih</th>
              {!payments && <th>İşlem</th>}
              <th>Müşteri</th>
              <th>Plaka</th>
              <th>Servis</th>
              {payments && <th>Ödeme yöntemi</th>}
              <th>Tutar</th>
            </tr>
          </thead>
          <tbody>
            {items.map((i) => (
              <tr key={i.id} tabIndex={0} aria-label={`${i.plateNumber} · ${i.title || '—'}: servisi aç`} onClick={() => onOpen(i.servicePublicId)} onKeyDown={(e) => e.key === 'Enter' && onOpen(i.servicePublicId)}>
                <td>{formatDateTime(i.occurredAt)}</td>
                {!payments && (
                  <td>
                    <span className="chip">{KIND_TAGS[i.kind]}</span>
                  </td>
                )}
                <td>{i.customerFullName ?? '—'}</td>
                <td>{i.plateNumber || '—'}</td>
                <td>{i.title || '—'}</td>
                {payments && <td>{i.paymentMethod ? EXPENSE_METHOD_LABELS[i.paymentMethod] : '—'}</td>}
                <td className={i.amountCents < 0 ? 'fin-negative' : undefined}>{money(i.amountCents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {items.length > 0 && <p className="fin-foot">{pages.hasNextPage ? `${items.length} kayıt yüklendi` : `${items.length} kayıt`}</p>}
      {pages.isFetchNextPageError && <p className="field-error">Sonraki kayıtlar yüklenemedi. Daha fazla göster ile yeniden deneyin.</p>}
      {pages.hasNextPage && (
        <div className="fin-more">
          <button type="button" className="btn btn-secondary btn-small" disabled={pages.isFetchingNextPage} onClick={() => void pages.fetchNextPage()}>
            Daha fazla göster
          </button>
          <button type="button" className="btn btn-secondary btn-small" disabled={pages.isFetchingNextPage} onClick={() => void loadAll()}>
            Tümünü yükle
          </button>
        </div>
      )}
    </section>
  );
}
