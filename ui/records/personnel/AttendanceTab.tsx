import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { formatDayTime, formatTime, istanbulDay } from '../../foundation/format/dates';
import { ProblemView } from '../../foundation/ui/ProblemView';
import type { AttendanceRow } from './api';
import { carriedOver, entryNumbers, rowStatus, stepDay } from './attendanceRules';
import { CorrectionDialog } from './CorrectionDialog';
import { useAttendanceDay, useAttendanceToday } from './queries';
import { hoursMinutes } from './rules';

const STATUS_TEXT = { in: 'Şu an içeride', out: 'Çıkış yaptı', none: 'Henüz giriş yapmadı' } as const;

export function AttendanceTab({ initialFilter = 'all' }: { initialFilter?: 'all' | 'inside' }) {
  const today = istanbulDay(new Date());
  const [day, setDay] = useState<string | null>(null);
  const [filter, setFilter] = useState<'all' | 'inside'>(initialFilter);
  const [correction, setCorrection] = useState<AttendanceRow | null>(null);
  const todayQ = useAttendanceToday(day === null);
  const dayQ = useAttendanceDay(day);
  const q = day === null ? todayQ : dayQ;
  const a = q.data;
  const rows = a ? a.employees.filter((r) => filter === 'all' || r.open !== null) : [];
  const numbers = entryNumbers(rows);
  const shownDay = a?.day.date ?? day ?? today;
  const carried = a ? a.employees.filter((r) => carriedOver(r, shownDay)).length : 0;
  const people = new Set(rows.map((r) => r.userPublicId)).size;

  return (
    <>
      <div className="kpi-row">
        <div className="kpi">
          <span className="kpi-label">Bugün Giriş Yapan</span>
          <span className="kpi-value">{a?.totals.checkInCount ?? '—'}</span>
          <span className="kpi-foot">kişi</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Çıkış Yapan</span>
          <span className="kpi-value">{a?.totals.checkOutCount ?? '—'}</span>
          <span className="kpi-foot">kişi</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Şu An İçeride</span>
          <span className="kpi-value">{a?.totals.openCount ?? '—'}</span>
          <span className="kpi-foot">{`${carried} kayıt dünden açık`}</span>
        </div>
      </div>
      <div className="prs-bar">
        <button type="button" className="icon-btn" aria-label="Önceki gün" title="Önceki gün" onClick={() => setDay(stepDay(day, today, -1))}>
          ‹
        </button>
        <strong>{a ? (day === null ? `Bugün · ${a.day.label}` : a.day.label) : '…'}</strong>
        <button type="button" className="icon-btn" aria-label="Sonraki gün" title="Sonraki gün" disabled={day === null} onClick={() => setDay(stepDay(day, today, 1))}>
          ›
        </button>
        {day !== null && (
          <button type="button" className="btn btn-secondary btn-small" onClick={() => setDay(null)}>
            Bugün
          </button>
        )}
        <div className="segments" role="group" aria-label="Mesai süzgeci">
          <button type="button" aria-pressed={filter === 'all'} className={filter === 'all' ? 'is-active' : ''} onClick={() => setFilter('all')}>
            Tümü
          </button>
          <button type="button" aria-pressed={filter === 'inside'} className={filter === 'inside' ? 'is-active' : ''} onClick={() => setFilter('inside')}>
            Şu an içeride
          </button>
        </div>
      </div>
      {q.isError && !a && <ProblemView problem={problemOf(q.error)} onRetry={() => void q.refetch()} />}
      {a && (
        <section className="card">
          {rows.length === 0 ? (
            <div className="state-block">
              <h3>{filter === 'inside' ? 'Şu an içeride kimse yok.' : day === null ? 'Bugün henüz mesai kaydı oluşmadı.' : 'Bu gün mesai kaydı yok.'}</h3>
              {filter === 'all' && <p>Çalışanlar mesaiyi mobil uygulamadan başlatır.</p>}
            </div>
          ) : (
            <table className="table">
              <thead>
                <tr>
                  <th>Çalışan</th>
                  <th>Durum</th>
                  <th>Giriş</th>
                  <th>Çıkış</th>
                  <th className="num">Süre</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => {
                  const carriedRow = carriedOver(r, shownDay);
                  return (
                    <tr key={r.sessionPublicId ?? `${r.userPublicId}-none`}>
                      <td>
                        {r.fullName}
                        {numbers[i]! > 1 && <span className="chip">{`${numbers[i]}. giriş`}</span>}
                      </td>
                      <td>
                        {STATUS_TEXT[rowStatus(r)]}
                        {carriedRow && <span className="chip chip-accent">Dünden açık</span>}
                      </td>
                      <td>{r.checkInAt ? (carriedRow ? formatDayTime(r.checkInAt) : formatTime(r.checkInAt)) : '—'}</td>
                      <td>{r.checkOutAt ? formatTime(r.checkOutAt) : r.open ? 'Devam ediyor' : '—'}</td>
                      <td className="num">
                        {r.checkInAt ? hoursMinutes(r.completedMinutes) : '—'}
                        {r.corrected && (
                          <button type="button" className="link-btn" onClick={() => setCorrection(r)}>
                            Düzeltildi
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          <p className="muted prs-foot">
            {`${people} personel · ${rows.filter((r) => r.checkInAt).length} kayıt · ${formatTime(new Date(q.dataUpdatedAt || Date.now()).toISOString())} itibarıyla`}
            {carried > 0 && ' · Dünden açık kalan kayıt, çalışan mobilde mesaiyi bitirince kapanır.'}
          </p>
        </section>
      )}
      {correction && <CorrectionDialog row={correction} day={shownDay} dayLabel={a?.day.label ?? shownDay} onClose={() => setCorrection(null)} />}
    </>
  );
}
