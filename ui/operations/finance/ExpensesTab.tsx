import { useState } from 'react';
import { formatDateTime, formatDay } from '../../foundation/format/dates';
import { money } from '../../records/customers/accountRules';
import type { Period } from './api';
import { EXPENSE_METHOD_LABELS } from './expenseRules';
import { ExpenseDetail } from './ExpenseDetail';
import { FinanceProblem } from './FinanceProblem';
import { PeriodSegments } from './PeriodSegments';
import { useExpenses } from './queries';
import { useDebounced } from './useDebounced';
import { Segments } from '../../foundation/ui/Segments';

type Family = 'ALL' | 'BASIC' | 'EQUIPMENT';

/** "Giderler": the period's expenses with their count and total; a row opens its detail. */
export function ExpensesTab({
  period,
  onPeriod,
  search,
  canWrite,
  initialOpen = null,
  onAdd,
}: {
  period: Period;
  onPeriod: (p: Period) => void;
  search: string;
  canWrite: boolean;
  /** An expense whose detail opens with the tab (another screen asked for it). */
  initialOpen?: string | null;
  onAdd: () => void;
}) {
  const [family, setFamily] = useState<Family>('ALL');
  const [open, setOpen] = useState<string | null>(initialOpen);
  const q = useDebounced(search, 250);
  const pages = useExpenses(period, family, q);
  const items = (pages.data?.pages ?? []).flatMap((p) => p.items);
  const first = pages.data?.pages[0];
  const loadAll = async () => {
    let r = await pages.fetchNextPage();
    while (r.hasNextPage && !r.isError) r = await r.fetchNextPage();
  };
  return (
    <section className="fin-tab" aria-label="Giderler">
      <div className="fin-filters">
        <PeriodSegments value={period} onChange={onPeriod} />
        <Segments
          label="Gider türü"
          options={[
            ['ALL', 'Tümü'],
            ['BASIC', 'Temel Giderler'],
            ['EQUIPMENT', 'Ekipman ve Diğer'],
          ] as const}
          value={family}
          onChange={setFamily}
        />
      </div>
      {pages.isPending ? (
        <p className="muted">Yükleniyor…</p>
      ) : pages.isError && !pages.data ? (
        <FinanceProblem noun="Giderler" error={pages.error} onRetry={() => void pages.refetch()} />
      ) : items.length === 0 ? (
        <div className="state-block">
          {q ? (
            <>
              <h3>Aramayla eşleşen kayıt yok</h3>
              <p>{`“${q}” için sonuç bulunamadı. Gider adı, açıklama ya da satıcı deneyin.`}</p>
            </>
          ) : (
            <>
              <h3>Bu dönemde gider yok.</h3>
              <p>Dönemi değiştirerek daha eski kayıtları görebilirsiniz.</p>
              {canWrite && (
                <button type="button" className="btn btn-primary" onClick={onAdd}>
                  Gider Ekle
                </button>
              )}
            </>
          )}
        </div>
      ) : (
        <table className="table fin-table">
          <thead>
            <tr>
              <th>Tarih</th>
              <th>Tür</th>
              <th>Kategori</th>
              <th>Gider</th>
              <th>Ödeme yöntemi</th>
              <th>Tutar</th>
            </tr>
          </thead>
          <tbody>
            {items.map((i) => (
              <tr key={i.publicId} tabIndex={0} aria-label={`${i.title} gider detayı`} onClick={() => setOpen(i.publicId)} onKeyDown={(e) => e.key === 'Enter' && setOpen(i.publicId)}>
                <td>{i.family === 'EQUIPMENT' ? formatDay(i.occurredAt) : formatDateTime(i.occurredAt)}</td>
                <td>{i.family === 'BASIC' ? 'Temel gider' : 'Ekipman ve diğer'}</td>
                <td>{i.categoryLabel}</td>
                <td>{i.title}</td>
                <td>{EXPENSE_METHOD_LABELS[i.paymentMethod as keyof typeof EXPENSE_METHOD_LABELS] ?? i.paymentMethod}</td>
                <td>{money(i.amountCents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {first && items.length > 0 && <p className="fin-foot">{`${first.filteredCount} kayıt · Toplam ${money(first.filteredTotalCents)}`}</p>}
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
      {open && <ExpenseDetail id={open} canWrite={canWrite} onClose={() => setOpen(null)} />}
    </section>
  );
}
