import { useMemo } from 'react';
import { plateFromQuery } from '../../foundation/shell/paletteModel';
import { useShell } from '../../foundation/shell/ShellContext';
import type { HomeRequest } from '../../foundation/shell/screenModel';

/**
 * Forms that belong to other screens (vehicle, customer, quote, reminder) and the linked
 * quote, reached through the shell's navigation request just as the palette and the home
 * screen reach them. Leaving a form with unsaved input still asks first.
 */
export function useFormRequests() {
  const { navigate } = useShell();
  return useMemo(() => {
    const home = (request: HomeRequest) => navigate({ screen: 'home', open: { home: request } });
    return {
      addVehicle(typed: string) {
        const plate = plateFromQuery(typed) ?? typed.trim();
        home(plate === '' ? { kind: 'vehicle' } : { kind: 'vehicle', plate });
      },
      addCustomer: () => home({ kind: 'customer' }),
      addQuote(customerPublicId: string | null, vehiclePublicId: string | null) {
        home({ kind: 'quote', ...(customerPublicId ? { customerPublicId } : {}), ...(vehiclePublicId ? { vehiclePublicId } : {}) });
      },
      addReminder: (vehiclePublicId: string, plate: string) => home({ kind: 'reminder', vehiclePublicId, plate }),
      openQuote: (quotePublicId: string) => navigate({ screen: 'quotes', selectedId: quotePublicId }),
    };
  }, [navigate]);
}
