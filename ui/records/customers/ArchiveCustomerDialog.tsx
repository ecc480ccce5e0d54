import { useRef, useState } from 'react';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { formatPlate } from '../../foundation/format/plate';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import type { Customer, CustomerVehicleRow } from './api';
import { useArchiveCustomer } from './mutations';

interface Props {
  customer: Customer;
  /** Null when the vehicle list could not be read. */
  vehicles: CustomerVehicleRow[] | null;
  onDone: (vehicleCount: number) => void;
  onClose: () => void;
}

export function ArchiveCustomerDialog({ customer, vehicles, onDone, onClose }: Props) {
  const archive = useArchiveCustomer();
  const [error, setError] = useState<string | null>(null);
  // Once an answer was lost, a 404 on the retry means the first attempt did it.
  const mayHaveLanded = useRef(false);
  const count = vehicles?.length ?? 0;

  const submit = () => {
    setError(null);
    archive.submit(customer.publicId, {
      onSuccess: () => onDone(count),
      onError: (e) => {
        const p = problemOf(e);
        if (mayHaveLanded.current && p.kind === 'http' && p.status === 404) {
          onDone(count);
          return;
        }
        if (isNoAnswer(p)) mayHaveLanded.current = true;
        const reason =
          p.kind === 'offline'
            ? 'Bağlantı yok. Hiçbir şey değişmedi.'
            : isNoAnswer(p)
              ? 'Sunucudan yanıt alınamadı; müşteri silinmiş olabilir. Arşiv’i kontrol edin.'
              : composeWriteMessage(p);
        setError(`Müşteri silinemedi. ${reason}`);
      },
    });
  };

  return (
    <ConfirmDialog
      title="Müşteriyi Sil"
      text={`${customer.displayName} aktif listeden kaldırılacak.`}
      confirmLabel={archive.isPending ? 'Siliniyor…' : error ? 'Yeniden dene' : 'Sil'}
      pending={archive.isPending}
      error={error}
      onConfirm={submit}
      onCancel={onClose}
    >
      <ul className="dialog-list">
        {vehicles !== null && (
          <li>{vehicles.length > 0 ? `${vehicles.length} aktif araç da kaldırılır: ${vehicles.map((v) => formatPlate(v.plateNumber)).join(', ')}` : 'Bu müşteriye kayıtlı aktif araç yok.'}</li>
        )}
        <li>Açık servis ve teklifler bu müşteriyle kalır.</li>
        <li>Kalıcı silinmez; Arşiv’den geri yüklenebilir.</li>
      </ul>
    </ConfirmDialog>
  );
}
