import type { UseQueryResult } from '@tanstack/react-query';
import { formatCents } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import type { ServiceList } from '../services/api';
import { CardFailure } from './CardFailure';
import { dayText, daysInWorkshop } from './homeRules';

export function OpenServicesCard({ read, search, onSearch, onOpen, onStart }: { read: UseQueryResult<ServiceList>; search: string; onSearch: (q: string) => void; onOpen: (id: string) => void; onStart: (() => void) | null }) {
  const list = read.data;
  const now = new Date();
  let body;
  if (!list && read.isError) body = <CardFailure error={read.error} noun="Servisler" onRetry={() => void read.refetch()} />;
  else if (!list) body = <div className="home-bones" aria-busy="true">{Array.from({ length: 6 }, (_, i) => <div key={i} className="placeholder-line" />)}</div>;
  else if (list.items.length === 0 && search)
    body = (
      <div className="home-empty">
        <strong>Aramayla eşleşen servis yok</strong>
        <p>“{search}” için sonuç bulunamadı. Plaka, müşteri adı ya da servis numarası deneyin.</p>
        <button type="button" className="btn btn-secondary btn-small" onClick={() => onSearch('')}>
          Aramayı temizle
        </button>
      </div>
    );
  else if (list.items.length === 0)
    body = (
      <div className="home-empty">
        <strong>Şu anda serviste araç yok</strong>
        <p>Bir araç servise girdiğinde burada görünür.</p>
        {onStart && (
          <button type="button" className="btn btn-primary btn-small" onClick={onStart}>
            Servis Başlat
          </button>
        )}
      </div>
    );
  else
    body = (
      <>
        <table className="table" aria-label="Servisteki araçlar">
          <thead>
            <tr>
              <th>Plaka</th>
              <th>Müşteri</th>
              <th>Araç</th>
              <th>İş</th>
              <th>Serviste</th>
              <th className="num">Ara toplam</th>
            </tr>
          </thead>
          <tbody>
            {list.items.map((s, i) => {
              const partJob = s.recordKind === 'PART_JOB';
              const total = s.totalPriceCents;
              const subtotal = total === null ? null : total - (s.vatAmountCents ?? 0);
              return (
                <tr key={s.publicId} tabIndex={0} data-home-row={i} onClick={() => onOpen(s.publicId)} onKeyDown={(e) => e.key === 'Enter' && onOpen(s.publicId)}>
                  <td className="strong">{partJob ? (s.partType ?? '—') : formatPlate(s.vehicle?.plateNumber)}</td>
                  <td>{s.vehicle?.customer?.fullName ?? s.customer?.displayName ?? '—'}</td>
                  <td>{partJob ? <span className="muted">Parça işi</span> : [s.vehicle?.brand, s.vehicle?.model].filter(Boolean).join(' ')}</td>
                  <td>{s.serviceType ?? s.title}</td>
                  <td>{dayText(daysInWorkshop(s.startedAt ?? s.createdAt, now))}</td>
                  <td className="num">{formatCents(subtotal)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <p className="home-foot">
          {list.pagination.total > list.items.length
            ? `İlk ${list.items.length} servis gösteriliyor, toplam ${list.pagination.total}. Diğerlerini bulmak için arayın ya da Servisler sayfasını açın.`
            : `${list.items.length} servis`}
        </p>
      </>
    );
  return (
    <section className="card home-card home-wide" aria-labelledby="home-open">
      <header className="home-card-head">
        <h2 id="home-open">
          Servisteki Araçlar <span className="muted">{list?.pagination.total ?? ''}</span>
        </h2>
        <label className="home-search">
          <span className="sr-only">Servis ara</span>
          <input
            type="search"
            className="svc-input"
            aria-label="Servis ara"
            placeholder="Plaka, müşteri, araç ya da servis no ara"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'ArrowDown') return;
              e.preventDefault();
              document.querySelector<HTMLElement>('tr[data-home-row="0"]')?.focus();
            }}
          />
        </label>
      </header>
      {body}
    </section>
  );
}
