import type { UseQueryResult } from '@tanstack/react-query';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import type { OutstandingPage } from '../../records/customers/api';
import { CardFailure } from './CardFailure';
import { aging, BUCKETS, bucketOf, dayText, daysSince, delayTone } from './homeRules';

export function OutstandingCard({ read, receivable, onOpen, onAll }: { read: UseQueryResult<OutstandingPage>; receivable: number | null; onOpen: (servicePublicId: string) => void; onAll: (() => void) | null }) {
  const page = read.data;
  const now = new Date();
  let body;
  if (!page && read.isError) body = <CardFailure error={read.error} noun="Bekleyen ödemeler" onRetry={() => void read.refetch()} />;
  else if (!page) body = <div className="home-bones" aria-busy="true" />;
  else if (page.items.length === 0) body = <p className="muted">Tamamlanan servislerde bekleyen tahsilat yok.</p>;
  else {
    const rows = page.items.map((r) => {
      const partJob = r.recordKind === 'PART_JOB';
      const days = daysSince(r.completedAt, now);
      return { id: r.servicePublicId, plate: partJob ? (r.partType ?? '—') : formatPlate(r.vehicle?.plateNumber), customer: r.customer ? r.customer.fullName || r.customer.displayName || '—' : '—', customerKey: r.customer?.publicId ?? r.customer?.fullName ?? r.servicePublicId, partJob, days, remaining: r.remainingAmountCents };
    });
    const sum = rows.reduce((s, r) => s + r.remaining, 0);
    const customers = new Set(rows.map((r) => r.customerKey)).size;
    const partial = page.pagination.total > rows.length;
    const buckets = aging(rows);
    const summary = partial && receivable !== null ? `${formatCents(receivable)} toplam alacak` : partial ? `${formatCents(sum)} ilk ${rows.length} kayıt toplamı · ${customers} müşteri` : `${formatCents(sum)} toplam alacak · ${customers} müşteri`;
    body = (
      <>
        <p className="home-summary">{summary}</p>
        <div className="home-aging" role="img" aria-label="Alacak yaşlandırma">
          {BUCKETS.map(([b]) => (
            <span key={b} className={`home-aging-part aging-${b.replace('+', 'p')}`} style={{ flexGrow: buckets[b].sum }} />
          ))}
        </div>
        <ul className="home-legend">
          {BUCKETS.map(([b, label]) => (
            <li key={b} title={`${buckets[b].count} kayıt`}>
              {label}: {formatCents(buckets[b].sum)}
            </li>
          ))}
        </ul>
        {partial && <p className="hint">{`Dağılım ve tablo ilk ${rows.length} kayıta göre (${customers} müşteri). Toplam ${page.pagination.total} kayıt var.`}</p>}
        <table className="table" aria-label="Bekleyen ödemeler">
          <thead>
            <tr>
              <th>Plaka</th>
              <th>Müşteri</th>
              <th>Gecikme</th>
              <th className="num">Kalan</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const tone = delayTone(r.days);
              return (
                <tr key={r.id} tabIndex={0} data-bucket={bucketOf(r.days)} onClick={() => onOpen(r.id)} onKeyDown={(e) => e.key === 'Enter' && onOpen(r.id)}>
                  <td className="strong">{r.plate}</td>
                  <td>{r.partJob ? `${r.customer} · Parça işi` : r.customer}</td>
                  <td>{tone ? <span className={`svc-tag tone-${tone === 'alarm' ? 'bad' : 'warning'}`}>{dayText(r.days)}</span> : dayText(r.days)}</td>
                  <td className="num">{formatCents(r.remaining)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </>
    );
  }
  return (
    <section className="card home-card" aria-labelledby="home-owed">
      <header className="home-card-head">
        <h2 id="home-owed">Bekleyen Ödemeler</h2>
        {onAll && page && (
          <button type="button" className="link-btn" onClick={onAll}>
            Tümünü Gör
          </button>
        )}
      </header>
      {body}
    </section>
  );
}
