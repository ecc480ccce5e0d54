import type { UseQueryResult } from '@tanstack/react-query';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import type { Quote } from '../quotes/api';
import { CardFailure } from './CardFailure';
import { dayText, daysSince, quoteSummary } from './homeRules';

export function QuotesCard({ waiting, approved, rejected, onOpen, onAll, onCreate }: { waiting: UseQueryResult<Quote[]>; approved: UseQueryResult<Quote[]>; rejected: UseQueryResult<Quote[]>; onOpen: (id: string) => void; onAll: () => void; onCreate: (() => void) | null }) {
  const list = waiting.data;
  let body;
  if (!list && waiting.isError) body = <CardFailure error={waiting.error} noun="Teklifler" onRetry={() => void waiting.refetch()} />;
  else if (!list) body = <div className="home-bones" aria-busy="true" />;
  else {
    const s = quoteSummary(list, approved.data ?? [], rejected.data ?? [], waiting.dataUpdatedAt || Date.now());
    const known = approved.data !== undefined && rejected.data !== undefined;
    const now = new Date();
    body =
      list.length === 0 ? (
        <div className="home-empty">
          <p>Bekleyen teklif yok. Yeni bir teklif oluşturarak başlayın.</p>
          {onCreate && (
            <button type="button" className="btn btn-secondary btn-small" onClick={onCreate}>
              Teklif Oluştur
            </button>
          )}
        </div>
      ) : (
        <>
          <p className="home-summary">
            {formatCents(s.waitingTotal)} · {s.waitingCount} teklif
          </p>
          <ul className="home-legend">
            <li>{known && s.rate !== null ? `Son 30 gün: onay oranı %${s.rate} (${s.decisions} karar)` : `Son 30 gün: onay oranı — (${known ? s.decisions : '—'} karar)`}</li>
            <li>Ortalama onay süresi {known && s.averageDays !== null ? s.averageDays : '—'} gün</li>
            <li>
              Onaylanan {known ? s.approved : '—'} · Reddedilen {known ? s.rejected : '—'}
            </li>
          </ul>
          <table className="table" aria-label="Bekleyen teklifler">
            <thead>
              <tr>
                <th>Müşteri</th>
                <th>Araç</th>
                <th>Bekleme</th>
                <th className="num">Tutar</th>
              </tr>
            </thead>
            <tbody>
              {list.map((q) => {
                const vehicle = q.vehiclePlateSnapshot ? [formatPlate(q.vehiclePlateSnapshot), [q.vehicleBrandSnapshot, q.vehicleModelSnapshot].filter(Boolean).join(' ')].filter(Boolean).join(' · ') : '—';
                return (
                  <tr key={q.publicId} tabIndex={0} onClick={() => onOpen(q.publicId)} onKeyDown={(e) => e.key === 'Enter' && onOpen(q.publicId)}>
                    <td>{q.customerNameSnapshot || '—'}</td>
                    <td>{vehicle}</td>
                    <td>{dayText(daysSince(q.createdAt, now))}</td>
                    <td className="num">{formatCents(q.totalCents)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </>
      );
  }
  return (
    <section className="card home-card" aria-labelledby="home-quotes">
      <header className="home-card-head">
        <h2 id="home-quotes">Bekleyen Teklifler</h2>
        <button type="button" className="link-btn" onClick={onAll}>
          Tümünü Gör
        </button>
      </header>
      {body}
    </section>
  );
}
