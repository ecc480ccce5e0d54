import { problemOf } from '../../foundation/api/problem';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { ListedMember } from './api';
import { usePersonnelClient } from './client';
import { possessive } from './rules';
import { deactivateMember } from './writes';

export function CloseAccessDialog({ member, onDone, onCancel }: { member: ListedMember; onDone(text: string): void; onCancel(): void }) {
  const { write } = usePersonnelClient();
  const close = useWriteAction({ mutationFn: () => deactivateMember(write!, member.membershipId) });
  return (
    <ConfirmDialog
      title="Erişimi kapat?"
      text={`${possessive(member.displayName)} işletmeye erişimi kapatılacak.`}
      confirmLabel="Erişimi kapat"
      pending={close.isPending}
      error={close.error ? composeWriteMessage(problemOf(close.error)) : null}
      onCancel={onCancel}
      onConfirm={() => close.submit(undefined, { onSuccess: () => onDone(`${possessive(member.displayName)} erişimi kapatıldı.`) })}
    >
      <ul className="dialog-list">
        <li>Açık mesaisi kapanır, bütün oturumları sonlanır.</li>
        <li>Çalışan listesinden çıkar; geçmiş servis sayıları Takip’te “Eski çalışan” olarak kalır.</li>
        <li>Yeniden açmak için aynı telefonla yeniden eklenir; telefonuna yeni doğrulama kodu gider.</li>
      </ul>
    </ConfirmDialog>
  );
}
