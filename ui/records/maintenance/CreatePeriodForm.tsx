import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { isCalendarDay } from '../../foundation/format/dates';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { useOpenForm } from '../../foundation/shell/forms';
import { Field } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useRecordClients } from '../customers/clients';
import { getVehicle, listVehicles, vehicleOwnerName, type Vehicle } from '../vehicles/api';
import { buildCreateRequest, createMaintenancePeriod, type CreateRequest, type MaintenancePeriod } from './api';
import { DAY_ERROR, DueDayField } from './DueDayField';
import { HeldNotice } from './HeldNotice';
import { usePeriodList } from './queries';
import { useHeldWrite } from './useHeldWrite';

const SEARCH_DELAY_MS = 250;

export interface CreatePeriodProps {
  /** Opened for one vehicle from another screen: titled as a reminder, the vehicle fixed. */
  preset?: { vehiclePublicId: string; plate?: string };
  onCreated: (period: MaintenancePeriod) => void;
  /** The chosen vehicle already has an active period: open that one instead. */
  onOpenPeriod?: (publicId: string) => void;
  onClose: () => void;
}

type Picked = Pick<Vehicle, 'publicId' | 'plateNumber' | 'brand' | 'model' | 'customer'>;

export function CreatePeriodForm(p: CreatePeriodProps) {
  const { get, write, scope } = useRecordClients();
  const openForm = useOpenForm();
  const queryClient = useQueryClient();
  const elsewhere = p.preset !== undefined;
  const [text, setText] = useState('');
  const [search, setSearch] = useState('');
  const [vehicle, setVehicle] = useState<Picked | null>(null);
  const [day, setDay] = useState('');
  const [tried, setTried] = useState(false);
  const active = usePeriodList('active');
  const held = useHeldWrite((r: CreateRequest) => createMaintenancePeriod(write, r));
  const [activeId, setActiveId] = useState<string | null>(null);

  useEffect(() => {
    const t = setTimeout(() => setSearch(text.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);

  const presetVehicle = useQuery({
    queryKey: ['maintenance-vehicle', scope, p.preset?.vehiclePublicId ?? ''],
    queryFn: () => getVehicle(get, p.preset!.vehiclePublicId),
    enabled: elsewhere,
  });
  useEffect(() => {
    if (presetVehicle.data) setVehicle(presetVehicle.data);
  }, [presetVehicle.data]);

  const options = useQuery({
    queryKey: ['maintenance-vehicle-pick', scope, search],
    queryFn: () => listVehicles(get, { search: search || undefined, limit: 8 }),
    enabled: !elsewhere && vehicle === null,
  });

  const activeOf = (vehicleId: string) => active.data?.find((x) => x.vehicle.publicId === vehicleId) ?? null;

  const choose = (v: Picked) => {
    const open = activeOf(v.publicId);
    if (open && p.onOpenPeriod) return p.onOpenPeriod(open.publicId);
    setVehicle(v);
  };

  const addVehicle = () => {
    openForm?.('vehicle', { plate: text.trim() }, (created) => {
      void queryClient.invalidateQueries({ queryKey: ['maintenance-vehicle-pick'] });
      setVehicle({ publicId: created.publicId, plateNumber: created.plate, brand: '', model: '', customer: null });
    });
  };

  const vehicleError = tried && !vehicle ? 'Bir araç seçin.' : null;
  const dayError = tried && !isCalendarDay(day) ? DAY_ERROR : null;

  const submit = () => {
    setTried(true);
    if (!held.unknown && (!vehicle || !isCalendarDay(day))) return;
    void held.submit(
      () => buildCreateRequest(vehicle!.publicId, day),
      (period) => p.onCreated(period),
      (problem) => {
        if (problem.code === 'MAINTENANCE_ACTIVE_EXISTS' && vehicle) setActiveId(activeOf(vehicle.publicId)?.publicId ?? null);
        return false;
      },
    );
  };

  const owner = vehicle?.customer;
  const ownerName = vehicle ? vehicleOwnerName(vehicle as Vehicle) : null;
  const locked = held.unknown || held.pending;
  const plateShown = formatPlate(vehicle?.plateNumber ?? p.preset?.plate ?? '');

  return (
    <FormPanel
      title={elsewhere ? 'Hatırlatma ekle' : 'Bakım Ekle'}
      subtitle={elsewhere ? 'Araç için bakım hatırlatması oluşturun' : 'Araç için bakım takibi oluşturun.'}
      submitLabel={held.unknown ? 'Yeniden kaydet' : elsewhere ? 'Hatırlatmayı kaydet' : 'Kaydet'}
      pending={held.pending}
      dirty={vehicle !== null || day !== ''}
      problem={held.problem}
      onSubmit={submit}
      onClose={p.onClose}
    >
      {held.unknown && <HeldNotice title="Yanıt alınamadı. Kayıt yapılmış olabilir." />}
      {held.problem?.code === 'MAINTENANCE_ACTIVE_EXISTS' && activeId && p.onOpenPeriod && (
        <button type="button" className="btn btn-secondary" onClick={() => p.onOpenPeriod!(activeId)}>
          Açık bakımı aç
        </button>
      )}
      {vehicle || elsewhere ? (
        <Field label="Araç" error={vehicleError}>
          {(control) => (
            <div className="mnt-chosen" id={control.id}>
              <strong>{plateShown}</strong> {vehicle && `${vehicle.brand} ${vehicle.model}`.trim()}
              {!elsewhere && !locked && (
                <button type="button" className="link-btn" onClick={() => setVehicle(null)}>
                  Değiştir
                </button>
              )}
            </div>
          )}
        </Field>
      ) : (
        <Field label="Araç" error={vehicleError}>
          {(control) => (
            <div className="mnt-picker">
              <input {...control} className="svc-input" placeholder="Plaka veya araç ara" value={text} onChange={(e) => setText(e.target.value)} />
              <ul className="mnt-options" role="listbox" aria-label="Araçlar">
                {(options.data ?? []).map((v) => (
                  <li key={v.publicId} role="option" aria-selected={false}>
                    <button type="button" className="mnt-option" onClick={() => choose(v)}>
                      <strong>{formatPlate(v.plateNumber)}</strong>{' '}
                      <span className="muted">{activeOf(v.publicId) ? `${v.brand} ${v.model} · Açık bakımı var` : (vehicleOwnerName(v) ?? '')}</span>
                    </button>
                  </li>
                ))}
                {options.isSuccess && options.data.length === 0 && <li className="muted">{search ? `“${search}” ile eşleşen araç yok.` : 'Sonuç yok.'}</li>}
                {openForm && (
                  <li>
                    <button type="button" className="mnt-option" onClick={addVehicle}>
                      + Araç Ekle
                    </button>
                  </li>
                )}
              </ul>
            </div>
          )}
        </Field>
      )}
      <Field label="Müşteri" hint="Araç seçildiğinde otomatik doldurulur.">
        {(control) => <input {...control} className="svc-input" readOnly value={owner ? `${ownerName ?? ''}${owner.phone ? ` · ${formatPhone(owner.phone)}` : ''}` : ''} />}
      </Field>
      <DueDayField value={day} onChange={setDay} error={dayError} disabled={locked} />
    </FormPanel>
  );
}
