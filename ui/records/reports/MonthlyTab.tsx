import { asKurus, formatMoney } from '../../foundation/format/money';
import type { ReportPeriod } from './api';
import { ReportProblem } from './DailyTab';
import { MONTHS, monthChip } from './periodRules';
import { useMonthlySeries } from './queries';

const money = (c: number) => <span className={c < 0 ? 'is-negative' : ''}>{formatMoney(asKurus(c)!)}</span>;

/** Bounds of the year stepper: the report's today and first day, else this year alone. */
export function yearBounds(period: ReportPeriod | undefined, now = new Date()): { today: string; first: string } {
  if (period) return { today: period.latestDate, first: period.earliestDate };
  const y = now.getUTCFullYear();
  return { today: now.toISOString().slice(0, 10), first: `${y}-01-01` };
}

export function MonthlyTab({ period, year, onYear, onOpenMonth }: { period: ReportPeriod | undefined; year: number; onYear(y: number): void; onOpenMonth(month: string, current: boolean): void }) {
  const { today, first } = yearBounds(period);
  const thisYear = Number(today.slice(0, 4));
  const firstYear = Number(first.slice(0, 4));
  const q = useMonthlySeries(year);
  const s = q.data;
  const months = s ? s.months.filter((m) => !m.isFuture && m.month >= first.slice(0, 7) && m.month <= today.slice(0, 7)) : [];
  const [fy, fm] = [first.slice(0, 4), Number(first.slice(5, 7))];
  return (
    <>
      <div className="rpt-bar-row">
        <button type="button" className="icon-btn" aria-label="Önceki yıl" title="Önceki yıl" disabled={year <= firstYear} onClick={() => onYear(year - 1)}>
          ‹
        </button>
        <strong>{year}</strong>
        <button type="button" className="icon-btn" aria-label="Sonraki yıl" title="Sonraki yıl" disabled={year >= thisYear} onClick={() => onYear(year + 1)}>
          ›
        </button>
        {year === thisYear ? (
          <span className="chip chip-good">Bu yıl · sürüyor</span>
        ) : (
          <button type="button" className="btn btn-secondary btn-small" onClick={() => onYear(thisYear)}>
            Bu yıl
          </button>
        )}
        <button type="button" className="btn btn-ghost btn-small" onClick={() => void q.refetch()}>
          Yenile
        </button>
        {q.isPlaceholderData && (
          <span className="muted" role="status">
            Yükleniyor…
          </span>
        )}
      </div>
      {q.isError && !s ? (
        <ReportProblem error={q.error} noun="Aylık özet" onRetry={() => void q.refetch()} />
      ) : (
        <section className="card">
          <table className="table">
            <thead>
              <tr>
                <th>Ay</th>
                <th className="num">Tamamlanan servis</th>
                <th className="num">Ciro</th>
                <th className="num">KDV</th>
                <th className="num">Tahsilat</th>
                <th className="num">Gider</th>
                <th className="num">Kâr</th>
              </tr>
            </thead>
            <tbody>
              {!s &&
                Array.from({ length: 12 }, (_, i) => (
                  <tr key={i} aria-hidden="true" className="placeholder-row">
                    <td colSpan={7}>…</td>
                  </tr>
                ))}
              {months.map((m) => {
                const current = m.month === today.slice(0, 7);
                return (
                  <tr key={m.month} tabIndex={0} className="rpt-month" onClick={() => onOpenMonth(m.month, current)} onKeyDown={(e) => e.key === 'Enter' && onOpenMonth(m.month, current)}>
                    <td>
                      {m.label}
                      {current && <span className="chip">{monthChip(today)}</span>}
                    </td>
                    <td className="num">{m.completedServiceCount}</td>
                    <td className="num">{money(m.revenueCents)}</td>
                    <td className="num">{money(m.vatCents)}</td>
                    <td className="num">{money(m.collectedCents)}</td>
                    <td className="num">{money(m.expenseCents)}</td>
                    <td className="num">{money(m.profitCents)}</td>
                  </tr>
                );
              })}
            </tbody>
            {s && (
              <tfoot>
                <tr>
                  <th>{`${year} toplamı`}</th>
                  <td className="num">{s.totals.completedServiceCount}</td>
                  <td className="num">{money(s.totals.revenueCents)}</td>
                  <td className="num">{money(s.totals.vatCents)}</td>
                  <td className="num">{money(s.totals.collectedCents)}</td>
                  <td className="num">{money(s.totals.expenseCents)}</td>
                  <td className="num">{money(s.totals.profitCents)}</td>
                </tr>
              </tfoot>
            )}
          </table>
          <p className="hint">
            {year === firstYear ? `İşletmenin ilk ayı ${MONTHS[fm - 1]} ${fy}; daha eski ay yok. ` : ''}
            Ciro KDV dahildir. Ciro ve kâr tamamlanma tarihine, tahsilat ödeme tarihine, gider kayıt tarihine göre aya girer. Kâr = satış − maliyet; yalnız maliyeti girilmiş servisler sayılır (mobildeki Cari görünüm gibi).
            {s && s.totals.missingCostCount > 0 ? ` Maliyeti girilmemiş ${s.totals.missingCostCount} servis kâra katılmadı.` : ''} Aya basınca o ayın Günlük Raporu açılır.
          </p>
        </section>
      )}
    </>
  );
}
