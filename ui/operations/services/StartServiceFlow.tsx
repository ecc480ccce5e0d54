import { useState } from 'react';
import { formatPlate } from '../../foundation/format/plate';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { useToast } from '../../foundation/ui/Toasts';
import type { Vehicle } from '../../records/vehicles/api';
import { AssignCustomerForm, type AssignTarget } from './AssignCustomerForm';
import { startedText } from './startFlow';
import { StartServiceForm, type StartLink } from './StartServiceForm';

interface Props {
  vehicle?: Vehicle | null;
  link?: StartLink;
  /** The service was started; the caller selects it. */
  onStarted: (servicePublicId: string) => void;
  /** The vehicle already has an open service and the user chose to continue it. */
  onOpenService: (servicePublicId: string) => void;
  /** The flow is over: started (with or without an owner linked) or given up. */
  onClose: () => void;
}

/**
 * Starting a service wherever it is offered: the start form, then, for a vehicle without an
 * owner, the offer to link one, since a visit cannot be completed without it.
 */
export function StartServiceFlow(p: Props) {
  const toast = useToast();
  const [step, setStep] = useState<{ kind: 'form' } | { kind: 'askOwner' | 'assign'; target: AssignTarget }>({ kind: 'form' });

  if (step.kind === 'form') {
    return (
      <StartServiceForm
        vehicle={p.vehicle}
        link={p.link}
        onStarted={(answer, vehicle) => {
          const plate = formatPlate(vehicle.plateNumber);
          toast(startedText(plate, p.link?.period !== undefined));
          p.onStarted(answer.publicId);
          if (vehicle.customer) p.onClose();
          else setStep({ kind: 'askOwner', target: { vehiclePublicId: vehicle.publicId, servicePublicId: answer.publicId, plate } });
        }}
        onOpenService={p.onOpenService}
        onClose={p.onClose}
      />
    );
  }
  if (step.kind === 'askOwner') {
    return (
      <ConfirmDialog
        title="Servis başlatıldı"
        text="Araca müşteri atamak ister misiniz? Servisi tamamlamak için araçta bir müşteri kayıtlı olmalı."
        cancelLabel="Hayır"
        confirmLabel="Evet"
        confirmTone="primary"
        onCancel={p.onClose}
        onConfirm={() => setStep({ kind: 'assign', target: step.target })}
      />
    );
  }
  return (
    <AssignCustomerForm
      target={step.target}
      onDone={(name) => {
        toast(`Müşteri bağlandı: ${name}`);
        p.onClose();
      }}
      onClose={p.onClose}
    />
  );
}
