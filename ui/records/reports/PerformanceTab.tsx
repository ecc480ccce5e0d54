import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useShell } from '../../foundation/shell/ShellContext';
import { trLower } from '../../foundation/format/text';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { useQuery, keepPreviousData } from '@tanstack/react-query';
import { queryKey } from '../../foundation/cache/keys';
import { getPersonnelAnalytics, type AnalyticsPeriod } from '../personnel/api';
import { PERIOD_LABELS } from '../personnel/TrackingTab';
import { ReportProblem } from './DailyTab';
import { barWidths, rangeLabel } from './periodRules';
import { useReportsClient } from './queries';

const collator = new Intl.Collator('tr-TR');

export function PerformanceTab() {
  const { get, scope } = useReportsClient();
  const { navigate } = useShell();
  const [period, setPeriod] = useState<AnalyticsPeriod>('THIS_MONTH');
  const q = useQuery({ queryKey: queryKey('personnel-analytics', scope, { period }), queryFn: () => getPersonnelAnalytics(get, period), placeholderData: keepPreviousData });
  const a = q.data;
  const rows = a ? [...a.members].sort((x, y) => y.completedServiceCount - x.completedServiceCount || collator.compare(trLower(x.fullName), trLower(y.fullName))) : [];
  const total = a?.totals.completedServiceCount ?? 0;
  const widths = barWidths(rows.map((r) => r.completedServiceCount));
  const range = a ? rangeLabel(a.period.from, a.period.to, period === 'LAST_90_DAYS') : '';
  const share = (n: number) => (total === 0 ? '%0' : `%${Math.round((n / total) * 100)}`);
  return (
    <>
      <div className="rpt-bar-row">
        <div className="segments" role="group" aria-label="Dönem">
          {PERIOD_LABELS.map(([id, label]) => (
            <button key={id} type="button" aria-pressed={period === id} className={period === id ? 'is-active' : ''} onClick={() => setPeriod(id)}>
              {label}
            </button>
          ))}
        </div>
        <span className="muted">{range}</span>
        <button type="button" className="btn btn-ghost btn-small" onClick={() => void q.refetch()}>
          Yenile
        </button>
      </div>
      {q.isError && !a && <ReportProblem error={q.error} noun="Servis performansı" onRetry={() => void q.refetch()} />}
      {q.isError && a && <p className="form-error">{problemOf(q.error).message}</p>}
      {a && a.members.every((m) => m.role === 'OWNER') ? (
        <EmptyState icon="users" title="Henüz çalışan eklenmedi." text="Çalışanlarınızı Personel sayfasından ekleyin.">
          <button type="button" className="btn btn-secondary" onClick={() => navigate({ screen: 'personnel' })}>
            Personel sayfasını aç
          </button>
        </EmptyState>
      ) : (
        a && (
          <>
            <div className="kpi-row">
              <div className="kpi">
                <span className="kpi-label">Toplam Çalışan</span>
                <span className="kpi-value">{a.totals.activeMemberCount + a.totals.invitedMemberCount}</span>
                <span className="kpi-foot">Aktif ve doğrulanmamış</span>
              </div>
              <div className="kpi">
                <span className="kpi-label">Tamamlanan Servis</span>
                <span className="kpi-value">{total}</span>
                <span className="kpi-foot">{range}</span>
              </div>
              <div className="kpi">
                <span className="kpi-label">Devam Eden Servis</span>
                <span className="kpi-value">{a.totals.inProgressServiceCount}</span>
                <span className="kpi-foot">Şu an açık</span>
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
                    <th>Tamamlananlardaki pay</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((m, i) => (
                    <tr key={m.membershipId}>
                      <td>
                        {m.fullName}
                        {m.status === 'INVITED' && <span className="chip chip-accent">Doğrulanmadı</span>}
                        {m.status === 'DISABLED' && <span className="chip">Eski çalışan</span>}
                      </td>
                      <td>{m.role === 'OWNER' ? 'Sahip' : 'Personel'}</td>
                      <td className="num">{m.completedServiceCount}</td>
                      <td className="num">{m.inProgressServiceCount}</td>
                      <td>
                        <progress className="rpt-bar" aria-hidden="true" max={100} value={widths[i]} /> {share(m.completedServiceCount)}
                      </td>
                    </tr>
                  ))}
                  {(a.unattributedCompletedCount > 0 || a.unattributedInProgressCount > 0) && (
                    <tr>
                      <td>İlişkilendirilemeyen servisler</td>
                      <td>—</td>
                      <td className="num">{a.unattributedCompletedCount}</td>
                      <td className="num">{a.unattributedInProgressCount}</td>
                      <td>{share(a.unattributedCompletedCount)}</td>
                    </tr>
                  )}
                </tbody>
                <tfoot>
                  <tr>
                    <th>{`Toplam · ${range.split(' – ')[0]}`}</th>
                    <td />
                    <td className="num">{total}</td>
                    <td className="num">{a.totals.inProgressServiceCount}</td>
                    <td />
                  </tr>
                </tfoot>
              </table>
              <p className="hint">Tamamlanan: tamamlama işlemini yapan kişi. Açtığı devam eden: kaydı oluşturan kişi; görev ataması değildir.</p>
            </section>
          </>
        )
      )}
    </>
  );
}
