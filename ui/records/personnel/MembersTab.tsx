import { initialsOf } from '../../foundation/format/text';
import { EmptyState } from '../../foundation/ui/EmptyState';
import type { ListedMember } from './api';
import { filterMembers, hoursMinutes, keepsAttendance, nationalPhone, statusCounts, type StatusFilter, type TodayMinutes } from './rules';
import { StatusChip } from './StatusChip';

export interface MembersTabProps {
  members: readonly ListedMember[];
  today: Map<string, TodayMinutes>;
  search: string;
  status: StatusFilter;
  selected: string | null;
  narrow: boolean;
  onSearch(text: string): void;
  onStatus(s: StatusFilter): void;
  onOpen(m: ListedMember): void;
}

export function MembersTab(p: MembersTabProps) {
  const counts = statusCounts(p.members);
  const rows = filterMembers(p.members, p.status, p.search);
  const staff = p.members.filter(keepsAttendance);
  const activeStaff = staff.filter((m) => m.status === 'ACTIVE');
  const inNow = staff.filter((m) => p.today.get(m.userPublicId)?.open).length;
  let minutes = 0;
  let checkIns = 0;
  for (const t of p.today.values()) {
    minutes += t.minutes;
    checkIns += t.checkIns;
  }
  const onlyMe = p.members.length > 0 && p.members.every((m) => m.isCurrentUser);
  const filters: [StatusFilter, string][] = [
    ['all', `Tümü (${counts.all})`],
    ['active', `Aktif (${counts.active})`],
    ['invited', `Doğrulanmadı (${counts.invited})`],
  ];

  return (
    <>
      <div className="kpi-row">
        <div className="kpi">
          <span className="kpi-label">Toplam personel</span>
          <span className="kpi-value">{p.members.length}</span>
          <span className="kpi-foot">{`${counts.active} aktif · ${counts.invited} doğrulanmadı`}</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Şu an mesaide</span>
          <span className="kpi-value">{inNow}</span>
          <span className="kpi-foot">{`${activeStaff.length} aktif personelden; sahip mesai tutmaz`}</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Bugün toplam mesai</span>
          <span className="kpi-value">{hoursMinutes(minutes)}</span>
          <span className="kpi-foot">{`saat · ${checkIns} giriş`}</span>
        </div>
      </div>
      <div className="prs-bar">
        <label className="search-field">
          <span className="sr-only">Çalışan ara</span>
          <input type="search" placeholder="Ad, soyad veya telefon ile ara..." value={p.search} onChange={(e) => p.onSearch(e.target.value)} />
        </label>
        <div className="segments" role="group" aria-label="Durum">
          {filters.map(([id, label]) => (
            <button key={id} type="button" aria-pressed={p.status === id} className={p.status === id ? 'is-active' : ''} onClick={() => p.onStatus(id)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <section className="card">
        {onlyMe ? (
          <EmptyState icon="users" title="Henüz çalışan eklenmedi." text="İlk personeli ekleyin." />
        ) : rows.length === 0 ? (
          <EmptyState icon="search" title="Sonuç yok" text="Bu aramaya uygun çalışan bulunamadı.">
            <button
              type="button"
              className="btn btn-secondary"
              onClick={() => {
                p.onSearch('');
                p.onStatus('all');
              }}
            >
              Aramayı temizle
            </button>
          </EmptyState>
        ) : (
          <table className="table prs-table">
            <thead>
              <tr>
                <th>Ad</th>
                {!p.narrow && <th>Rol</th>}
                {!p.narrow && <th>Telefon</th>}
                <th>Durum</th>
                <th>Bugün mesai</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((m) => {
                const t = p.today.get(m.userPublicId);
                return (
                  <tr key={m.membershipId} data-row={m.membershipId} className={p.selected === m.membershipId ? 'is-selected' : ''} tabIndex={0} onClick={() => p.onOpen(m)} onKeyDown={(e) => e.key === 'Enter' && p.onOpen(m)}>
                    <td>
                      <span className="avatar" aria-hidden="true">
                        {initialsOf(m.displayName)}
                      </span>{' '}
                      {m.displayName}
                    </td>
                    {!p.narrow && (
                      <td>
                        {m.role === 'OWNER' ? 'Sahip' : 'Personel'}
                        {m.hasCustomPermissions && <span className="chip chip-info">Özel yetki</span>}
                      </td>
                    )}
                    {!p.narrow && <td>{nationalPhone(m.phone)}</td>}
                    <td>
                      <StatusChip status={m.status} />
                    </td>
                    <td>{!keepsAttendance(m) ? 'Mesai tutulmaz' : t && t.checkIns > 0 ? `${t.open ? '● ' : ''}${hoursMinutes(t.minutes)}` : '—'}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </section>
      <p className="muted prs-foot">{`${p.members.length} personel · ● ${inNow} şu an mesaide · Erişimi kapatılanlar listede yer almaz; Takip’te “Eski çalışan” olarak görünür.`}</p>
    </>
  );
}
