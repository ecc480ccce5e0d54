import './maintenance.css';
import { useQueryClient } from '@tanstack/react-query';
import { useRef } from 'react';
import { formatPlate } from '../../foundation/format/plate';
import type { FormProps } from '../../foundation/shell/forms';
import { useToast } from '../../foundation/ui/Toasts';
import { CreatePeriodForm } from './CreatePeriodForm';
import { maintenanceKeys } from './queries';

/** The maintenance create form asked for by another screen for one vehicle, titled as a reminder. */
export default function ReminderRequestForm({ request, onDone }: FormProps<'reminder'>) {
  const toast = useToast();
  const queryClient = useQueryClient();
  const finished = useRef(false);
  const finish = (created: { publicId: string } | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(created);
  };
  return (
    <CreatePeriodForm
      preset={request}
      onCreated={(p) => {
        toast(`Hatırlatma eklendi: ${formatPlate(p.vehicle.plateNumber)}`);
        void queryClient.invalidateQueries({ queryKey: [maintenanceKeys.family] });
        finish({ publicId: p.publicId });
      }}
      onClose={() => finish(null)}
    />
  );
}
