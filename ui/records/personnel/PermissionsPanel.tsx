import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import type { ListedMember, PermissionSheet } from './api';
import { usePersonnelClient } from './client';
import { PermissionList } from './PermissionList';
import { personnelKeys, usePermissionSheet } from './queries';
import { changeAllowed, scopeChange, scopeShown, switchChange, type PermissionChange } from './rules';
import { resetMemberPermissions, setMemberPermission } from './writes';

export function PermissionsPanel({ member, onBack }: { member: ListedMember; onBack(): void }) {
  const { write, scope } = usePersonnelClient();
  const client = useQueryClient();
  const sheet = usePermissionSheet(member.membershipId);
  const [asking, setAsking] = useState(false);
  const key = personnelKeys.sheet(scope, member.membershipId);
  const place = (s: PermissionSheet) => client.setQueryData(key, s);

  const change = useMutation({ mutationFn: (c: PermissionChange) => setMemberPermission(write!, member.membershipId, c), onSuccess: place });
  const reset = useMutation({ mutationFn: () => resetMemberPermissions(write!, member.membershipId), onSuccess: place });
  const busy = change.isPending || reset.isPending || sheet.isFetching;

  const send = (c: PermissionChange | null) => {
    // Only one change at a time, and never one the sheet on screen would not offer.
    if (!c || busy || !write || !sheet.data || !changeAllowed(sheet.data, c)) return;
    reset.reset();
    change.mutate(c);
  };

  const s = sheet.data;
  const subtitle = `${s?.member.displayName ?? member.displayName} · ${s?.member.roleLabel ?? 'Personel'}${(s?.member.isMainOwner ?? member.isMainOwner) ? ' · Ana sahip' : ''}`;
  const failed = change.error ?? reset.error;
  return (
    <SidePanel
      title="Yetkiler"
      subtitle={subtitle}
      onClose={onBack}
      footer={
        <>
          <span className="muted">Her düğme basıldığında kaydedilir.</span>
          {s?.editable && s.hasCustomPermissions && (
            <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setAsking(true)}>
              Yetkileri Varsayılana Çevir
            </button>
          )}
          <button type="button" className="btn btn-ghost" onClick={onBack}>
            Detaya dön
          </button>
        </>
      }
    >
      {sheet.isError && !s && <ProblemView problem={problemOf(sheet.error)} onRetry={() => void sheet.refetch()} />}
      {sheet.isPending && <p className="muted">Yükleniyor…</p>}
      {s && (
        <>
          <p className="hint">
            {s.editable
              ? 'Rolün varsayılan yetkileri Genel Yetkilendirme’de kayıtlı rol tanımından gelir. “Özel yetki” işaretli yetkiler bu çalışana özeldir.'
              : 'Sahip rolündeki kişide bütün yetkiler açıktır ve buradan değiştirilemez.'}
          </p>
          {busy && (change.isPending || reset.isPending) && (
            <p className="notice-band" role="status">
              Kaydediliyor… Bu sırada diğer düğmeler kapalıdır.
            </p>
          )}
          {failed && (
            <div className="form-error" role="alert">
              <p>{`Yetki kaydedilemedi. ${composeWriteMessage(problemOf(failed))} Düğme eski haline döndü.`}</p>
            </div>
          )}
          <PermissionList
            groups={s.groups}
            disabled={busy || !s.editable || !write}
            scopeVisible={scopeShown}
            onSwitch={(item, on) => send(switchChange(item, on))}
            onScope={(item, sc) => send(scopeChange(item, sc))}
          />
        </>
      )}
      {asking && s && (
        <ConfirmDialog
          title="Yetkileri varsayılana çevir?"
          text={`Bu çalışanın özel yetkileri silinir. ${s.member.roleLabel} rolünün işletmede kayıtlı yetkileri uygulanır.`}
          confirmLabel="Varsayılana Çevir"
          confirmTone="primary"
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            change.reset();
            reset.mutate();
          }}
        />
      )}
    </SidePanel>
  );
}
