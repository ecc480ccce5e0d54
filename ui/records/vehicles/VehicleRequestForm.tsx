import '../customers/records.css';
import { useRef } from 'react';
import type { FormProps } from '../../foundation/shell/forms';
import { useToast } from '../../foundation/ui/Toasts';
import { displayPlate } from './rules';
import { VehicleForm } from './VehicleForm';

/** The vehicle form asked for by another screen; the saved (or found) vehicle goes back to it. */
export default function VehicleRequestForm({ request, onDone }: FormProps<'vehicle'>) {
  const toast = useToast();
  const finished = useRef(false);
  const finish = (created: { publicId: string; plate: string } | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(created);
  };
  return (
    <VehicleForm
      mode="create"
      initial={{ plate: request.plate, customer: request.customer ?? null }}
      onCreated={(v, restored) => {
        toast(`${restored ? 'Araç geri getirildi' : 'Araç eklendi'}: ${displayPlate(v.plateNumber)}`);
        finish({ publicId: v.publicId, plate: v.plateNumber });
      }}
      onOpenExisting={(v) => finish({ publicId: v.publicId, plate: v.plateNumber })}
      onClose={() => finish(null)}
    />
  );
}
