import { useQuery } from '@tanstack/react-query';
import { problemOf } from '../../foundation/api/problem';
import type { FormProps } from '../../foundation/shell/forms';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { customerTitle, getCustomer } from '../../records/customers/api';
import { getVehicle } from '../../records/vehicles/api';
import { useQuoteClients } from './queries';
import { QuoteForm } from './QuoteForm';
import { pickedVehicle, type PickedCustomer, type PickedVehicle } from './QuoteParties';

/**
 * The quote form asked for by another screen (a service's "Teklif Ekle", the start screen):
 * the customer and vehicle it names are read first so the form opens with them chosen.
 */
export default function QuoteFormRequest({ request, onDone }: FormProps<'quote'>) {
  const c = useQuoteClients();
  const toast = useToast();
  const preset = useQuery({
    queryKey: ['quote-form', c.scope, 'preset', request.customerPublicId ?? '', request.vehiclePublicId ?? ''],
    queryFn: async (): Promise<{ customer: PickedCustomer | null; vehicle: PickedVehicle | null }> => {
      const vehicle = request.vehiclePublicId ? pickedVehicle(await getVehicle(c.get, request.vehiclePublicId)) : null;
      let customer = vehicle?.customer ?? null;
      if (request.customerPublicId && customer?.publicId !== request.customerPublicId) {
        const found = await getCustomer(c.get, request.customerPublicId);
        customer = { publicId: found.publicId, name: customerTitle(found) };
      }
      return { customer, vehicle: vehicle && customer ? { ...vehicle, customer } : vehicle };
    },
    retry: false,
  });
  if (!preset.data) {
    return (
      <SidePanel title="Yeni Teklif" onClose={() => onDone(null)}>
        {preset.isError ? (
          <ProblemView problem={problemOf(preset.error)} onRetry={() => void preset.refetch()} />
        ) : (
          <div className="screen-loading" role="status">
            <Spinner />
            <span>Müşteri ve araç okunuyor…</span>
          </div>
        )}
      </SidePanel>
    );
  }
  return (
    <QuoteForm
      mode={{ kind: 'create', customer: preset.data.customer, vehicle: preset.data.vehicle }}
      onSaved={(q) => {
        toast(q ? `Teklif kaydedildi: ${q.quoteNumber}` : 'Teklif kaydedildi.');
        onDone(q ? { publicId: q.publicId, number: q.quoteNumber } : null);
      }}
      onClose={() => onDone(null)}
    />
  );
}
