import { useState } from 'react';
import { useServices } from '../../foundation/app/services';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';

export function useSignOut() {
  const { gate } = useServices();
  const [asking, setAsking] = useState(false);
  const [pending, setPending] = useState(false);
  const dialog = asking ? (
    <ConfirmDialog
      title="Çıkış yapılsın mı?"
      text="Bu bilgisayardaki oturumunuz kapanır. Yeniden girmek için telefonunuza gelen doğrulama kodu gerekir. Verileriniz silinmez."
      icon="logout"
      confirmLabel="Çıkış Yap"
      pending={pending}
      onCancel={() => setAsking(false)}
      onConfirm={() => {
        setPending(true);
        void gate.signOut();
      }}
    />
  ) : null;
  return { ask: () => setAsking(true), dialog };
}
