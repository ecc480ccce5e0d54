import { useInfiniteQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { queryKey } from '../../foundation/cache/keys';
import { formatDay } from '../../foundation/format/dates';
import { partJobsState, useShopFeatures } from '../../operations/services/queries';
import { readAccountPage } from './account';
import { clearAttempts, joinPages, methodLabel, money, type CollectionRow, type JobRow } from './accountRules';
import { useRecordClients } from './clients';
import { CollectionForm } from './CollectionForm';
import { SettleDialog, type SettleTarget } from './SettleDialog';

export const accountKey = (scope: string, id: string) => queryKey('customer-account', scope, { id });

export function useAccountPages(customerId: string, enabled: boolean) {
  const { get, scope } = useRecordClients();
  return useInfiniteQuery({
    queryKey: accountKey(scope, customerId),
    queryFn: ({ pageParam }) => readAccountPage(get, customerId, pageParam ?? undefined),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.nextCursor,
    enabled,
  });
}

type Open = { kind: 'create' } | { kind: 'allocate'; collection: CollectionRow } | { kind: 'settle'; target: SettleTarget } | null;

interface Props {
  customerId: string;
  customerName: string;
  /** Collections may be taken and spread (the right and a loaded customer). */
  canCollect: boolean;
  /** Collections may be reversed and allocations released. */
  canUndo: boolean;
  onOpenService: (servicePublicId: string) => void;
}

/** "Cari hesap": the customer's jobs and collections with the balance, newest first. */
export function CustomerAccountSection({ customerId, customerName, canCollect, canUndo, onOpenService }: Props) {
  const { onSessionClear } = useServices();
  const { demo } = useRecordClients();
  const pages = useAccountPages(customerId, true);
  const features = useShopFeatures(!demo);
  const partJobs = partJobsState(features);
  const collect = canCollect && (demo || partJobs.on);
  const [open, setOpen] = useState<Open>(null);
  useEffect(() => onSessionClear(clearAttempts), [onSessionClear]);

  if (pages.isPending) return <p className="muted">Cari hesap yükleniyor…</p>;
  if (pages.isError && !pages.data) {
    return (
      <div className="rec-section-error" role="alert">
        <span>{`Cari hesap okunamadı. ${problemOf(pages.error).message}`}</span>
        <button type="button" className="btn btn-secondary btn-small" onClick={() => void pages.refetch()}>
          Yeniden dene
        </button>
      </div>
    );
  }
  const joined = joinPages(pages.data.pages);
  const s = joined.summary!;
  const busy = open !== null;
  const nextFailed = pages.isFetchNextPageError;
  const refreshFailed = pages.isRefetchError;
  const freshCredit = (id: string) => {
    const row = joined.rows.find((r): r is CollectionRow => r.kind === 'collection' && r.id === id);
    return row?.credit ?? null;
  };

  return (
    <section className="rec-section" aria-label="Cari hesap">
      <div className="card-head">
        <h3 className="rec-section-title">Cari hesap</h3>
        {collect && (
          <button type="button" className="btn btn-primary btn-small" disabled={busy} onClick={() => setOpen({ kind: 'create' })}>
            Tahsilat al
          </button>
        )}
      </div>
      <h4 className="sr-only">Hesap özeti</h4>
      <dl className="rec-sums">
        <div>
          <dt>Toplam tutar</dt>
          <dd>{money(s.totalChargedCents)}</dd>
        </div>
        <div>
          <dt>Tahsil edilen</dt>
          <dd>{money(s.totalPaidCents)}</dd>
        </div>
        <div>
          <dt>Dağıtılmamış alacak</dt>
          <dd>{money(s.unallocatedCreditCents)}</dd>
        </div>
        <div>
          <dt>Kalan</dt>
          <dd className={s.balanceCents > 0 ? 'rec-due' : undefined}>
            <strong>{money(s.balanceCents)}</strong>
          </dd>
        </div>
      </dl>
      {refreshFailed && <p className="hint" role="status">Hesap yenilenemedi; görünen bilgiler eski olabilir.</p>}
      {joined.rows.length === 0 ? (
        <p className="muted">Hesap hareketi yok.</p>
      ) : (
        <ul className="rec-list rec-account" aria-label="Cari hesap hareketleri">
          {joined.rows.map((r) =>
            r.kind === 'job' ? (
              <JobItem key={`j-${r.id}`} row={r} onOpen={onOpenService} />
            ) : (
              <CollectionItem
                key={`c-${r.id}`}
                row={r}
                busy={busy}
                canCollect={collect}
                canUndo={canUndo}
                onAllocate={() => setOpen({ kind: 'allocate', collection: r })}
                onReverse={() => setOpen({ kind: 'settle', target: { kind: 'reverse', collection: r } })}
                onRelease={(allocationId) => setOpen({ kind: 'settle', target: { kind: 'release', collection: r, allocationId } })}
              />
            ),
          )}
        </ul>
      )}
      {nextFailed && <p className="field-error">Sonraki kayıtlar yüklenemedi. Daha fazla göster ile yeniden deneyin.</p>}
      {joined.nextCursor !== null && (
        <button type="button" className="btn btn-secondary btn-small" disabled={pages.isFetchingNextPage} onClick={() => void pages.fetchNextPage()}>
          Daha fazla göster
        </button>
      )}
      {open?.kind === 'create' && <CollectionForm mode={{ kind: 'create' }} customerId={customerId} customerName={customerName} onClose={() => setOpen(null)} />}
      {open?.kind === 'allocate' && (
        <CollectionForm
          mode={{ kind: 'allocate', collection: open.collection, credit: freshCredit(open.collection.id) ?? open.collection.credit }}
          customerId={customerId}
          customerName={customerName}
          onRefreshAccount={() => void pages.refetch()}
          onClose={() => setOpen(null)}
        />
      )}
      {open?.kind === 'settle' && (
        <SettleDialog customerId={customerId} target={open.target} latest={joined.rows.find((r): r is CollectionRow => r.kind === 'collection' && r.id === open.target.collection.id) ?? null} onClose={() => setOpen(null)} />
      )}
    </section>
  );
}

function JobItem({ row, onOpen }: { row: JobRow; onOpen: (id: string) => void }) {
  return (
    <li className="rec-account-row">
      <button type="button" className="link-btn" onClick={() => onOpen(row.id)}>
        {`${row.title} · ${row.serviceNumber}`}
      </button>
      {row.partJob && <span className="chip">Parça işi</span>}
      {row.inProgress && <span className="chip">Devam ediyor</span>}
      <span className="muted">{formatDay(row.date)}</span>
      <span>{`Toplam ${money(row.total)} · Tahsil ${money(row.paid)} · Kalan ${money(row.remaining)}`}</span>
    </li>
  );
}

function CollectionItem(p: {
  row: CollectionRow;
  busy: boolean;
  canCollect: boolean;
  canUndo: boolean;
  onAllocate: () => void;
  onReverse: () => void;
  onRelease: (allocationId: string) => void;
}) {
  const r = p.row;
  return (
    <li className="rec-account-row rec-collection" aria-label={`Tahsilat ${formatDay(r.date)} ${money(r.amount)}`}>
      <strong>Tahsilat</strong>
      <span className="chip">{methodLabel(r.method)}</span>
      {r.reversed && <span className="chip chip-muted">Geri alındı</span>}
      {r.credit > 0 && <span className="chip">{`Alacak ${money(r.credit)}`}</span>}
      <span className="muted">{formatDay(r.date)}</span>
      <span>{money(r.amount)}</span>
      {r.note && <p className="rec-pre">{r.note}</p>}
      {r.allocations.length > 0 && (
        <div className="rec-allocations">
          <span className="field-label">Dağıtımlar</span>
          <ul>
            {r.allocations.map((a) => (
              <li key={a.id}>
                {`${a.serviceNumber} · ${money(a.amount)}`}
                {a.released && <span className="chip chip-muted">Kaldırıldı</span>}
                {p.canUndo && !a.released && !r.reversed && (
                  <button type="button" className="link-btn" disabled={p.busy} onClick={() => p.onRelease(a.id)}>
                    Dağıtımı kaldır
                  </button>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
      {!r.reversed && (
        <div className="rec-row-actions">
          {p.canCollect && r.credit > 0 && (
            <button type="button" className="btn btn-secondary btn-small" disabled={p.busy} onClick={p.onAllocate}>
              Alacağı dağıt
            </button>
          )}
          {p.canUndo && (
            <button type="button" className="btn btn-ghost btn-small" disabled={p.busy} onClick={p.onReverse}>
              Geri al
            </button>
          )}
        </div>
      )}
    </li>
  );
}
