import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { cleanSearch } from '../../foundation/format/text';
import { useOpenForm } from '../../foundation/shell/forms';
import { Icon } from '../../foundation/ui/Icon';
import { customerTitle, listCustomers } from '../../records/customers/api';
import { listVehicles, vehicleOwnerName, type Vehicle } from '../../records/vehicles/api';
import { ChosenValue } from '../services/ChosenValue';
import { useQuoteClients } from './queries';

export interface PickedCustomer {
  publicId: string;
  name: string;
}

export interface PickedVehicle {
  publicId: string;
  label: string;
  customer: PickedCustomer | null;
}

const SEARCH_DELAY_MS = 250;

export const vehicleLabel = (v: Pick<Vehicle, 'plateNumber' | 'brand' | 'model'>) => `${formatPlate(v.plateNumber)} · ${`${v.brand} ${v.model}`.trim()}`;

export function pickedVehicle(v: Vehicle): PickedVehicle {
  const owner = v.customer?.publicId ? { publicId: v.customer.publicId, name: vehicleOwnerName(v) ?? '' } : null;
  return { publicId: v.publicId, label: vehicleLabel(v), customer: owner };
}

function useDebounced(value: string): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [value]);
  return v;
}

interface Props {
  customer: PickedCustomer | null;
  vehicle: PickedVehicle | null;
  onCustomer: (c: PickedCustomer | null) => void;
  onVehicle: (v: PickedVehicle | null) => void;
}

/**
 * Who and what a new quote is for. Either may stay empty; with a customer the vehicle is one of
 * theirs, without one a plate search finds the vehicle and brings its owner along.
 */
export function QuoteParties({ customer, vehicle, onCustomer, onVehicle }: Props) {
  const c = useQuoteClients();
  const openForm = useOpenForm();
  const [typed, setTyped] = useState('');
  const [plate, setPlate] = useState('');
  const search = cleanSearch(useDebounced(typed), 200);
  const plateSearch = cleanSearch(useDebounced(plate), 80);

  const customers = useQuery({
    queryKey: ['quote-form', c.scope, 'customers', search],
    queryFn: () => listCustomers(c.get, { search, limit: 8 }),
    enabled: !c.demo && customer === null && search !== '',
  });
  const owned = useQuery({
    queryKey: ['quote-form', c.scope, 'customer-vehicles', customer?.publicId ?? ''],
    queryFn: () => listVehicles(c.get, { customerPublicId: customer!.publicId }),
    enabled: !c.demo && customer !== null,
    retry: false,
  });
  const plates = useQuery({
    queryKey: ['quote-form', c.scope, 'vehicles', plateSearch],
    queryFn: () => listVehicles(c.get, { search: plateSearch, limit: 8 }),
    enabled: !c.demo && customer === null && vehicle === null && plateSearch !== '',
  });

  const vehicles = owned.data ?? [];
  return (
    <>
      <div className="field">
        <span className="field-label">Müşteri</span>
        {customer ? (
          <ChosenValue label={customer.name} onChange={() => onCustomer(null)} />
        ) : (
          <>
            <input type="search" aria-label="Müşteri" placeholder="Müşteri Seç" value={typed} maxLength={200} onChange={(e) => setTyped(e.target.value)} disabled={c.demo} />
            {search !== '' && (
              <ul className="svc-results" role="listbox" aria-label="Müşteriler">
                {(customers.data ?? []).slice(0, 8).map((x) => (
                  <li key={x.publicId}>
                    <button type="button" role="option" aria-selected={false} onClick={() => onCustomer({ publicId: x.publicId, name: customerTitle(x) })}>
                      <span>{customerTitle(x)}</span>
                      <span className="svc-muted">{x.phone ? formatPhone(x.phone) : '—'}</span>
                    </button>
                  </li>
                ))}
                {customers.isSuccess && customers.data.length === 0 && <li className="svc-muted svc-results-empty">Müşteri bulunamadı.</li>}
                {customers.isError && <li className="svc-muted svc-results-empty">Müşteriler okunamadı.</li>}
              </ul>
            )}
            {openForm && !c.demo && (
              <button type="button" className="svc-add-row" onClick={() => openForm('customer', { name: typed.trim() || undefined }, (x) => onCustomer({ publicId: x.publicId, name: x.name }))}>
                <Icon name="plus" size={14} />
                <span>Yeni müşteri ekle</span>
              </button>
            )}
          </>
        )}
        <span className="hint">Boş bırakılırsa “Müşterisiz Teklif” olur.</span>
      </div>
      <div className="field">
        <span className="field-label">Araç</span>
        {customer ? (
          <>
            <select
              aria-label="Araç"
              value={vehicle?.publicId ?? ''}
              disabled={!owned.isSuccess || vehicles.length === 0}
              onChange={(e) => {
                const v = vehicles.find((x) => x.publicId === e.target.value);
                onVehicle(v ? { ...pickedVehicle(v), customer } : null);
              }}
            >
              <option value="">{owned.isPending ? 'Araçlar okunuyor…' : 'Araç Seç'}</option>
              {vehicles.map((v) => (
                <option key={v.publicId} value={v.publicId}>
                  {vehicleLabel(v)}
                </option>
              ))}
            </select>
            {owned.isError && <span className="hint">Araçlar okunamadı. Müşteriyi yeniden seçin.</span>}
            {owned.isSuccess && vehicles.length === 0 && <span className="hint">Bu müşterinin kayıtlı aracı yok. Önce Araçlar ekranından ekleyin.</span>}
          </>
        ) : vehicle ? (
          <ChosenValue label={vehicle.label} onChange={() => onVehicle(null)} />
        ) : (
          <>
            <input type="search" aria-label="Araç" placeholder="Plaka ile ara" value={plate} maxLength={80} onChange={(e) => setPlate(e.target.value)} disabled={c.demo} />
            {plateSearch !== '' && (
              <ul className="svc-results" role="listbox" aria-label="Araçlar">
                {(plates.data ?? []).slice(0, 8).map((v) => (
                  <li key={v.publicId}>
                    <button type="button" role="option" aria-selected={false} onClick={() => onVehicle(pickedVehicle(v))}>
                      <span>{vehicleLabel(v)}</span>
                      <span className="svc-muted">{vehicleOwnerName(v) ?? 'Müşteri atanmadı'}</span>
                    </button>
                  </li>
                ))}
                {plates.isSuccess && plates.data.length === 0 && <li className="svc-muted svc-results-empty">Araç bulunamadı.</li>}
                {plates.isError && <li className="svc-muted svc-results-empty">Araçlar okunamadı.</li>}
              </ul>
            )}
          </>
        )}
        <span className="hint">Boş bırakılırsa “Araçsız Teklif” olur.</span>
      </div>
    </>
  );
}
