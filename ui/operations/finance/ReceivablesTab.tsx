import { useState } from 'react';
import { formatDay } from '../../foundation/format/dates';
import { money } from '../../records/customers/accountRules';
import { FinanceProblem } from './FinanceProblem';
import type { useReceivables } from './queries';
import { agingBuckets, BUCKETS, delayText, delayTone, matchesReceivable, type Receivable } from './rules';
import { Segments } from '../../foundation/ui/Segments';

type Filter = 'ALL' | 'Ödeme Bekleniyor' | 'Kısmi Ödeme';

interface Props {
  query: ReturnType<typeof useReceivables>;
  rows: Receivable[];
  total: number;
  selectedId: string | null;
  onOpen: (row: Receivable) => void;
}

/** "Bekleyen Ödemeler": what customers owe on completed services, oldest delays first. */
export function ReceivablesTab({ query, rows, total, selectedId, onOpen }: Props) {
  const [filter, setFilter] = useState<Filter>('ALL');
  const [search, setSearch] = useState('');
  if (query.isPending) return <p className="muted">Yükleniyor…</p>;
  if (query.isError && !query.data) return <FinanceProblem noun="Bekleyen ödemeler" error={query.error} onRetry={() => void query.refetch()} />;
  const shown = rows.filter((r) => (filter === 'ALL' || r.state === filter) && matchesReceivable(r, search)).sort((a, b) => (b.days ?? -1) - (a.days ?? -1));
  const buckets = agingBuckets(rows);
  const sum = buckets.reduce((a, b) => a + b, 0);
  const allLoaded = !query.hasNextPage;
  const loadAll = async () => {
    let r = await query.fetchNextPage();
    while (r.hasNextPage && !r.isError) r = await r.fetchNextPage();
  };
  return (
    <section className="fin-tab" aria-label="Bekleyen Ödemeler">
      <div className="fin-filters">
        <Segments
          label="Ödeme durumu"
          options={[
            ['ALL', 'Tümü'],
            ['Ödeme Bekleniyor', 'Ödeme Bekleniyor'],
            ['Kısmi Ödeme', 'Kısmi Ödeme'],
          ] as const}
          value={filter}
          onChange={setFilter}
        />
        <input type="search" aria-label="Plaka, müşteri veya servis ara" placeholder="Plaka, müşteri veya servis ara" value={search} onChange={(e) => setSearch(e.target.value)} />
      </div>
      {allLoaded && sum > 0 && (
        <div className="fin-aging" aria-label="Yaşlandırma">
          <div className="fin-aging-bar">
            {buckets.map((b, i) => (
              <span key={BUCKETS[i]} className={`fin-aging-${i}`} style={{ flexGrow: b }} />
            ))}
          </div>
          <ul className="fin-legend">
            {buckets.map((b, i) => (
              <li key={BUCKETS[i]}>
                <span className={`fin-dot fin-aging-${i}`} />
                {`${BUCKETS[i]} ${money(b)}`}
              </li>
            ))}
          </ul>
        </div>
      )}
      {rows.length === 0 ? (
        <div className="state-block">
          <h3>Bekleyen ödeme yok.</h3>
          <p>Tamamlanan servislerde bekleyen tahsilat yok.</p>
        </div>
      ) : shown.length === 0 ? (
        <div className="state-block">
          {search.trim() ? (
            <>
              <h3>Aramayla eşleşen kayıt yok</h3>
              <p>{`“${search.trim()}” için sonuç bulunamadı. Plaka, müşteri ya da servis deneyin.`}</p>
              <button type="button" className="btn btn-secondary" onClick={() => setSearch('')}>
                Aramayı temizle
              </button>
            </>
          ) : (
            <>
              <h3>Bu durumda bekleyen ödeme yok.</h3>
              <p>Süzgeci Tümü yaparak bütün bekleyen ödemeleri görebilirsiniz.</p>
            </>
          )}
        </div>
      ) : (
        <table className="table fin-table">
          <thead>
            <tr>
              <th>Plaka</th>
              <th>Müşteri</th>
              <th>Servis</th>
              <th>Tamamlanma</th>
              <th>Gecikme</th>
              <th>Toplam</th>
              <th>Ödenen</th>
              <th>Kalan</th>
              <th>Ödeme</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((r) => (
              <tr
                key={r.id}
                tabIndex={0}
                aria-selected={r.id === selectedId}
                className={r.id === selectedId ? 'is-selected' : undefined}
                onClick={() => onOpen(r)}
                onKeyDown={(e) => e.key === 'Enter' && onOpen(r)}
              >
                <td>{r.plate}</td>
                <td>{r.partJob ? `${r.customer} · Parça işi` : r.customer}</td>
                <td>{r.service}</td>
                <td>{formatDay(r.completedAt)}</td>
                <td className={delayTone(r.days) ? `fin-${delayTone(r.days)}` : undefined}>{delayText(r.days)}</td>
                <td>{money(r.total)}</td>
                <td>{money(r.paid)}</td>
                <td>{money(r.remaining)}</td>
                <td>{r.state}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <p className="fin-foot">{`${rows.length} / ${total} kayıt · Bekleyen tahsilat ${money(rows.reduce((s, r) => s + r.remaining, 0))}`}</p>
      {query.isFetchNextPageError && <p className="field-error">Sonraki kayıtlar yüklenemedi. Daha fazla göster ile yeniden deneyin.</p>}
      {query.hasNextPage && (
        <div className="fin-more">
          <span className="hint">{`${rows.length} kayıt yüklendi. Arama ve sıralama yalnız yüklenen kayıtlarda çalışır.`}</span>
          <button type="button" className="btn btn-secondary btn-small" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
            Daha fazla göster
          </button>
          <button type="button" className="btn btn-secondary btn-small" disabled={query.isFetchingNextPage} onClick={() => void loadAll()}>
            Tümünü yükle
          </button>
        </div>
      )}
    </section>
  );
}
