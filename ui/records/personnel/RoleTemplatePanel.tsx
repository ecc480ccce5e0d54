import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import type { PermissionGroup } from './api';
import { usePersonnelClient } from './client';
import { PermissionList } from './PermissionList';
import { personnelKeys, useRoleTemplate } from './queries';
import { isOn, templateEntries, templateScope, templateSwitch, withOverride, type Overrides } from './rules';
import { saveRoleTemplate } from './writes';

/** The groups with the local overrides laid over them, as the list shows them. */
export function applyOverrides(groups: readonly PermissionGroup[], overrides: Overrides): PermissionGroup[] {
  return groups.map((g) => ({ ...g, items: g.items.map((i) => withOverride(i, overrides[i.permission])) }));
}

export function RoleTemplatePanel({ onClose }: { onClose(): void }) {
  const { write, scope } = usePersonnelClient();
  const client = useQueryClient();
  const toast = useToast();
  const template = useRoleTemplate();
  const [overrides, setOverrides] = useState<Overrides>({});
  const changed = Object.keys(overrides).length > 0;

  const save = useMutation({
    mutationFn: () => saveRoleTemplate(write!, templateEntries(template.data!.groups, overrides)),
    onSuccess: (t) => {
      client.setQueryData(personnelKeys.template(scope), t);
      // Every member's sheet follows the role.
      void client.invalidateQueries({ queryKey: personnelKeys.sheets(scope) });
      setOverrides({});
      toast('Rol yetkileri kaydedildi. Bu roldeki personel yeni tanımı kullanıyor.');
    },
  });

  const t = template.data;
  const canEdit = t?.canConfigure === true && write !== null;
  const original = (permission: string) => t?.groups.flatMap((g) => g.items).find((i) => i.permission === permission);
  return (
    <SidePanel
      title="Genel Yetkilendirme"
      subtitle="Personel rolünün varsayılan yetkileri"
      onClose={onClose}
      closeDisabled={save.isPending}
      footer={
        <>
          <button type="button" className="btn btn-ghost" disabled={save.isPending} onClick={() => (changed ? setOverrides({}) : onClose())}>
            Vazgeç
          </button>
          {canEdit && (
            <button type="button" className="btn btn-primary" disabled={save.isPending || !t} onClick={() => save.mutate()}>
              {save.isPending && <Spinner />}
              {save.isPending ? 'Kaydediliyor…' : 'Kaydet'}
            </button>
          )}
        </>
      }
    >
      {template.isError && !t && <ProblemView problem={problemOf(template.error)} onRetry={() => void template.refetch()} />}
      {template.isPending && <p className="muted">Yükleniyor…</p>}
      {t && (
        <>
          <p className="hint">
            {t.configured
              ? 'Değişiklikler bu roldeki tüm personele uygulanır. Kişiye özel ayarlanmış yetkiler korunur.'
              : 'Velmora’nun varsayılan yetkileri gösteriliyor. Kaydettiğinizde bu rolün işletmenizdeki varsayılanı olur.'}
          </p>
          {!t.canConfigure && <p className="notice-band">Rol yetkilerini yalnızca işletme sahibi düzenleyebilir.</p>}
          {save.isError && (
            <div className="form-error" role="alert">
              <p>{`Rol yetkileri kaydedilemedi. ${composeWriteMessage(problemOf(save.error))}`}</p>
            </div>
          )}
          <PermissionList
            groups={applyOverrides(t.groups, overrides)}
            disabled={!canEdit || save.isPending}
            scopeVisible={(i) => i.scoped && (i.scopeChoices?.length ?? 0) > 0 && isOn(i)}
            onSwitch={(i, on) => setOverrides((o) => templateSwitch(o, original(i.permission) ?? i, on))}
            onScope={(i, sc) => setOverrides((o) => templateScope(o, original(i.permission) ?? i, sc))}
          />
        </>
      )}
    </SidePanel>
  );
}
