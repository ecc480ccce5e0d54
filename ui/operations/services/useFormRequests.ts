import { useMemo } from 'react';
import { homeRequestFor } from '../../foundation/shell/FormHost';
import { useOpenForm, type CreatedOf, type OpenForm } from '../../foundation/shell/forms';
import { plateFromQuery } from '../../foundation/shell/paletteModel';
import { useShell } from '../../foundation/shell/ShellContext';

/**
 * Forms that belong to other screens (vehicle, customer, quote, reminder) and the linked
 * quote. The shell opens a registered form over this screen and hands the saved record back;
 * a form no screen has registered yet is asked for on the start screen, as the palette does.
 */
export function useFormRequests() {
  const { navigate } = useShell();
  const shellOpen = useOpenForm();
  return useMemo(() => {
    const open: OpenForm =
      shellOpen ?? ((kind, request) => navigate({ screen: 'home', open: { home: homeRequestFor({ kind, request }) } }));
    return {
      addVehicle(typed: string, onCreated?: (v: CreatedOf<'vehicle'>) => void) {
        const plate = plateFromQuery(typed) ?? typed.trim();
        open('vehicle', plate === '' ? {} : { plate }, onCreated);
      },
      addCustomer: (onCreated?: (c: CreatedOf<'customer'>) => void) => open('customer', {}, onCreated),
      addQuote(customerPublicId: string | null, vehiclePublicId: string | null, onCreated?: (q: CreatedOf<'quote'>) => void) {
        open('quote', { ...(customerPublicId ? { customerPublicId } : {}), ...(vehiclePublicId ? { vehiclePublicId } : {}) }, onCreated);
      },
      addReminder: (vehiclePublicId: string, plate: string, onCreated?: (r: CreatedOf<'reminder'>) => void) => open('reminder', { vehiclePublicId, plate }, onCreated),
      openQuote: (quotePublicId: string) => navigate({ screen: 'quotes', selectedId: quotePublicId }),
    };
  }, [navigate, shellOpen]);
}
