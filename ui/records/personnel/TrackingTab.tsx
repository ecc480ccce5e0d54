import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { formatDay } from '../../foundation/format/dates';
import { ProblemView } from '../../foundation/ui/ProblemView';
import type { AnalyticsPeriod } from './api';
import { usePersonnelAnalytics } from './queries';

export const PERIOD_LABELS: [AnalyticsPeriod, string][] = [
  ['THIS_MONTH', 'Bu Ay'],
  ['LAST_MONTH', 'Geçen Ay'],
  ['LAST_90_DAYS', 'Son 90 Gün'],
  ['THIS_YEAR', 'Bu Yıl'],
];

export function TrackingTab() {
  const [period, setPeriod] = useState<AnalyticsPeriod>('THIS_MONTH');
  const q = usePersonnelAnalytics(period);
  const a = q.data;
  const top = a ? [...a.members].filter((m) => m.completedServiceCount > 0).sort((x, y) => y.completedServiceCount - x.completedServiceCount).slice(0, 3) : [];
  const lastDay = a ? new Date(Date.parse(a.period.to) - 1).toISOString() : null;
  return (
    <>
      <div className="segments" role="group" aria-label="Dönem">
        {PERIOD_LABELS.map(([id, label]) => (
          <button key={id} type="button" aria-pressed={period === id} className={period === id ? 'is-active' : ''} onClick={() => setPeriod(id)}>
            {label}
          </button>
        ))}
        {q.isPlaceholderData && <span className="muted">Yükleniyor…</span>}
      </div>
      {q.isError && !a && <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />}
      {a && (
        <>
          <div className="kpi-row">
            <div className="kpi">
              <span className="kpi-label">Toplam Çalışan</span>
              <span className="kpi-value">{a.totals.activeMemberCount + a.totals.invitedMemberCount}</span>
              <span className="kpi-foot">{`${a.totals.invitedMemberCount} doğrulanmadı`}</span>
            </div>
            <div className="kpi">
              <span className="kpi-label">Tamamlanan Servis</span>
              <span className="kpi-value">{a.totals.completedServiceCount}</span>
              <span className="kpi-foot">{`${formatDay(a.period.from)} – ${formatDay(lastDay)}`}</span>
            </div>
            <div className="kpi">
              <span className="kpi-label">Devam Eden Servis</span>
              <span className="kpi-value">{a.totals.inProgressServiceCount}</span>
              <span className="kpi-foot">şu an açık</span>
            </div>
          </div>
          <section className="card">
            <table className="table">
              <thead>
                <tr>
                  <th>Çalışan</th>
                  <th>Rol</th>
                  <th className="num">Tamamlanan</th>
                  <th className="num">Açtığı devam eden</th>
                </tr>
              </thead>
              <tbody>
                {a.members.map((m) => (
                  <tr key={m.membershipId}>
                    <td>
                      {m.fullName}
                      {m.status === 'DISABLED' && <span className="chip">Eski çalışan</span>}
                      {m.status === 'INVITED' && <span className="chip chip-accent">Doğrulanmadı</span>}
                    </td>
                    <td>{m.role === 'OWNER' ? 'Sahip' : 'Personel'}</td>
                    <td className="num">{m.completedServiceCount}</td>
                    <td className="num">{m.inProgressServiceCount}</td>
                  </tr>
                ))}
                {(a.unattributedCompletedCount > 0 || a.unattributedInProgressCount > 0) && (
                  <tr>
                    <td>İlişkilendirilemeyen servisler</td>
                    <td>—</td>
                    <td className="num">{a.unattributedCompletedCount}</td>
                    <td className="num">{a.unattributedInProgressCount}</td>
                  </tr>
                )}
              </tbody>
            </table>
            <p className="hint">Tamamlanan: tamamlama işlemini yapan kişi. Açtığı devam eden: kaydı oluşturan kişi; görev ataması değildir.</p>
          </section>
          {top.length > 0 && (
            <section className="card">
              <h3 className="card-title">En Çok Servis Tamamlayanlar</h3>
              <ol>
                {top.map((m) => (
                  <li key={m.membershipId}>{`${m.fullName} · ${m.completedServiceCount}`}</li>
                ))}
              </ol>
            </section>
          )}
        </>
      )}
    </>
  );
}
