import { formatDay, formatTime } from '../../foundation/format/dates';
import { SidePanel } from '../../foundation/ui/SidePanel';
import type { ListedMember } from './api';
import type { PersonnelAccess } from './access';
import { editRights } from './EditEmployeeForm';
import { useEmployeeSessions, usePersonnelAnalytics } from './queries';
import { hoursMinutes, keepsAttendance, nationalPhone, type TodayMinutes } from './rules';
import { StatusChip } from './StatusChip';

const HISTORY_ROWS = 6;

export interface MemberPanelProps {
  member: ListedMember;
  today: TodayMinutes | undefined;
  access: PersonnelAccess;
  onVerify(): void;
  onPermissions(): void;
  onEdit(): void;
  onDeactivate(): void;
  onClose(): void;
}

export function MemberPanel({ member: m, today, access, onVerify, onPermissions, onEdit, onDeactivate, onClose }: MemberPanelProps) {
  const staff = keepsAttendance(m);
  const sessions = useEmployeeSessions(staff ? m.userPublicId : null);
  const analytics = usePersonnelAnalytics('THIS_MONTH');
  const done = analytics.data?.members.find((x) => x.membershipId === m.membershipId)?.completedServiceCount;
  const rights = editRights(m, access.owner);
  const roleLabel = m.role === 'OWNER' ? 'Sahip' : 'Personel';
  const rows = sessions.data?.sessions ?? [];
  const shown = rows.slice(0, HISTORY_ROWS);
  return (
    <SidePanel
      title={m.displayName}
      subtitle={`${roleLabel}${m.isMainOwner ? ' · Ana sahip' : ''}`}
      onClose={onClose}
      modal={false}
      footer={
        !m.isCurrentUser && (
          <>
            {staff && access.deactivate && !m.isMainOwner && (
              <button type="button" className="btn btn-danger-outline" onClick={onDeactivate}>
                Pasife al
              </button>
            )}
            {access.update && (
              <button type="button" className="btn btn-secondary" onClick={onPermissions}>
                Yetkiler
              </button>
            )}
            {access.update && (rights.name || rights.phone) && (
              <button type="button" className="btn btn-secondary" onClick={onEdit}>
                Düzenle
              </button>
            )}
          </>
        )
      }
    >
      <div className="chips">
        <StatusChip status={m.status} />
        {today?.open && <span className="chip chip-good">Mesaide</span>}
        {m.hasCustomPermissions && <span className="chip chip-info">Özel yetki</span>}
      </div>
      {m.status === 'INVITED' && (
        <div className="notice-band notice-warn">
          <strong>Telefon doğrulanmadı.</strong>
          <p>Çalışan giriş yapabilmek için telefonuna gelen kodu doğrulamalı.</p>
          {access.add && (
            <button type="button" className="btn btn-secondary btn-small" onClick={onVerify}>
              Telefonu doğrula
            </button>
          )}
        </div>
      )}
      {m.isCurrentUser && <p className="hint">Bu sizin hesabınız. Kendi yetkinizi ve erişiminizi buradan değiştiremezsiniz; ad soyad Ayarlar › Hesabım’dadır.</p>}
      {staff && access.deactivate && !m.isCurrentUser && (
        <p className="hint">Çalışanın işletmeye erişimi kapanır, açık mesaisi biter ve listeden çıkar. Yeniden açmak için aynı telefonla yeniden eklenir; telefonuna yeni kod gider.</p>
      )}
      <dl className="facts">
        <div>
          <dt>Telefon</dt>
          <dd>{nationalPhone(m.phone)}</dd>
        </div>
        <div>
          <dt>İşe giriş</dt>
          <dd>{formatDay(m.joinedAt)}</dd>
        </div>
        <div>
          <dt>Bugün mesai</dt>
          <dd>{staff ? (today && today.checkIns > 0 ? `${today.open ? '● ' : ''}${hoursMinutes(today.minutes)}` : '—') : 'Mesai tutulmaz'}</dd>
        </div>
        <div>
          <dt>Bu ay tamamlanan servis</dt>
          <dd>{done ?? '—'}</dd>
        </div>
      </dl>
      {staff && (
        <section className="ws-section">
          <h3 className="ws-section-title">
            Mesai geçmişi <span className="muted">{rows.length > HISTORY_ROWS ? 'son 6 kayıt' : `${rows.length} kayıt`}</span>
          </h3>
          {sessions.isSuccess && rows.length === 0 ? (
            <p className="muted">Henüz mesai kaydı yok.</p>
          ) : (
            <table className="table">
              <thead>
                <tr>
                  <th>Tarih</th>
                  <th>Giriş</th>
                  <th>Çıkış</th>
                  <th className="num">Süre</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((s) => (
                  <tr key={s.publicId}>
                    <td>{formatDay(s.startedAt)}</td>
                    <td>{formatTime(s.startedAt)}</td>
                    <td>{s.endedAt ? formatTime(s.endedAt) : 'Devam ediyor'}</td>
                    <td className="num">
                      {hoursMinutes(s.completedMinutes)}
                      {s.corrected && <span className="chip">Düzeltildi</span>}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}
    </SidePanel>
  );
}
