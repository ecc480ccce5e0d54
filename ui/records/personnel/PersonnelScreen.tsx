import './personnel.css';
import { useMemo, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { Tabs } from '../../foundation/ui/Tabs';
import { useToast } from '../../foundation/ui/Toasts';
import { DEMO_ACCESS, personnelAccess } from './access';
import { AddEmployeeForm } from './AddEmployeeForm';
import type { ListedMember, Member } from './api';
import { AttendanceTab } from './AttendanceTab';
import { usePersonnelClient } from './client';
import { CloseAccessDialog } from './CloseAccessDialog';
import { EditEmployeeForm } from './EditEmployeeForm';
import { MemberPanel } from './MemberPanel';
import { MembersTab } from './MembersTab';
import { PermissionsPanel } from './PermissionsPanel';
import { useAttendanceToday, useMembers } from './queries';
import { RoleTemplatePanel } from './RoleTemplatePanel';
import { todayByMember, type StatusFilter } from './rules';
import { TrackingTab } from './TrackingTab';
import { VerifyPhoneDialog, type CodeOrigin } from './VerifyPhoneDialog';

type Tab = 'members' | 'tracking' | 'attendance' | 'inside';
type Panel = { kind: 'member' | 'permissions' | 'edit' } | { kind: 'add' } | { kind: 'template' } | null;

const TABS: Record<'live' | 'demo', [Tab, string][]> = {
  live: [
    ['members', 'Çalışanlar'],
    ['tracking', 'Takip'],
    ['attendance', 'Mesai'],
  ],
  // The sample workshop's own view: who works here, who is in now, and the day's records.
  demo: [
    ['members', 'Personel'],
    ['inside', 'Aktif mesai'],
    ['attendance', 'Mesai kayıtları'],
  ],
};

export default function PersonnelScreen() {
  const { write, demo } = usePersonnelClient();
  const me = useMe();
  const toast = useToast();
  const access = demo ? DEMO_ACCESS : personnelAccess(me.data?.membership, write !== null);
  const [tab, setTab] = useState<Tab>('members');
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<StatusFilter>('all');
  const [selected, setSelected] = useState<string | null>(null);
  const [panel, setPanel] = useState<Panel>(null);
  const [verify, setVerify] = useState<{ member: Member | ListedMember; origin: CodeOrigin } | null>(null);
  const [closing, setClosing] = useState<ListedMember | null>(null);
  const members = useMembers();
  const today = useAttendanceToday(tab === 'members');
  const perMember = useMemo(() => todayByMember(today.data?.employees ?? []), [today.data]);
  const list = members.data ?? [];
  const current = list.find((m) => m.membershipId === selected) ?? null;

  const openMember = (m: ListedMember | Member, withVerify: boolean, origin: CodeOrigin = 'unknown') => {
    setTab('members');
    setSelected(m.membershipId);
    setPanel({ kind: 'member' });
    if (withVerify) setVerify({ member: m, origin });
  };

  const changeTab = (t: Tab) => {
    setTab(t);
    // A tab shown again reads its figures again.
    if (t === 'members') {
      void members.refetch();
      void today.refetch();
    }
  };

  let body: React.ReactNode;
  if (tab === 'tracking') body = <TrackingTab />;
  else if (tab === 'attendance' || tab === 'inside') body = <AttendanceTab key={tab} initialFilter={tab === 'inside' ? 'inside' : 'all'} />;
  else if (members.isError && !members.data) {
    const p = problemOf(members.error);
    body = (
      <EmptyState icon="alert" title={p.kind === 'forbidden' ? 'Yetkiniz yok' : 'Personel yüklenemedi'} text={p.kind === 'network' || p.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message}>
        <button type="button" className="btn btn-secondary" onClick={() => void members.refetch()}>
          Yeniden dene
        </button>
      </EmptyState>
    );
  } else if (members.isPending) body = <p className="muted">Yükleniyor…</p>;
  else
    body = (
      <MembersTab
        members={list}
        today={perMember}
        search={search}
        status={status}
        selected={selected}
        narrow={panel !== null}
        onSearch={setSearch}
        onStatus={setStatus}
        onOpen={(m) => openMember(m, false)}
      />
    );

  return (
    <div className={`screen prs-screen ${panel ? 'has-panel' : ''}`}>
      <ScreenHeader title="Personel">
        {access.template && (
          <button type="button" className="btn btn-secondary" onClick={() => setPanel({ kind: 'template' })}>
            Genel Yetkilendirme
          </button>
        )}
        {access.add && (
          <button type="button" className="btn btn-primary" onClick={() => setPanel({ kind: 'add' })}>
            <Icon name="plus" /> Çalışan Ekle
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek personel gösteriliyor; değişiklikler yalnız bu pencerede kalır. Demo doğrulama kodu 123456.
          </div>
        )}
        <Tabs
          label="Personel görünümü"
          tabs={TABS[demo ? 'demo' : 'live'].map(([id, label]) => ({ id, label }))}
          value={tab}
          onChange={changeTab}
          className="svc-tabs"
          tabClassName="svc-tab"
        />
        {body}
      </div>
      {panel?.kind === 'member' && current && (
        <MemberPanel
          member={current}
          today={perMember.get(current.userPublicId)}
          access={access}
          onVerify={() => setVerify({ member: current, origin: 'unknown' })}
          onPermissions={() => setPanel({ kind: 'permissions' })}
          onEdit={() => setPanel({ kind: 'edit' })}
          onDeactivate={() => setClosing(current)}
          onClose={() => {
            setPanel(null);
            setSelected(null);
          }}
        />
      )}
      {panel?.kind === 'permissions' && current && <PermissionsPanel member={current} onBack={() => setPanel({ kind: 'member' })} />}
      {panel?.kind === 'edit' && current && (
        <EditEmployeeForm
          member={current}
          owner={access.owner}
          onSaved={(m, text, sent) => {
            toast(text);
            setPanel({ kind: 'member' });
            if (sent !== null) setVerify({ member: m, origin: sent ? 'sent' : 'notSent' });
          }}
          onClose={() => setPanel({ kind: 'member' })}
        />
      )}
      {panel?.kind === 'add' && (
        <AddEmployeeForm
          members={list}
          canConfigureTemplate={access.template}
          onAdded={(m, sent) => openMember(m, true, sent ? 'sent' : 'notSent')}
          onOpenMember={(m, v) => openMember(m, v)}
          onClose={() => setPanel(null)}
        />
      )}
      {panel?.kind === 'template' && <RoleTemplatePanel onClose={() => setPanel(null)} />}
      {verify && <VerifyPhoneDialog member={verify.member} origin={verify.origin} current={list.find((m) => m.membershipId === verify.member.membershipId) ?? null} onClose={() => setVerify(null)} />}
      {closing && (
        <CloseAccessDialog
          member={closing}
          onCancel={() => setClosing(null)}
          onDone={(text) => {
            setClosing(null);
            setPanel(null);
            setSelected(null);
            toast(text);
          }}
        />
      )}
    </div>
  );
}
