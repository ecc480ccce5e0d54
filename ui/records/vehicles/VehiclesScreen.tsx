import '../customers/records.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { retryFailedReads } from '../../foundation/cache/queryClient';
import { cleanSearch } from '../../foundation/format/text';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { isModalOpen } from '../../foundation/ui/modalStack';
import { useToast } from '../../foundation/ui/Toasts';
import { StartServiceFlow } from '../../operations/services/StartServiceFlow';
import { useShellDirty } from '../../operations/services/useShellDirty';
import { getCustomer } from '../customers/api';
import { useRecordClients } from '../customers/clients';
import { PlaceholderRows } from '../customers/CustomerTable';
import type { Vehicle } from './api';
import { DeleteVehicleDialog } from './DeleteVehicleDialog';
import { LinkCustomerForm, OwnerChangeForm } from './OwnerChangeForm';
import { PlateChangeForm } from './PlateChangeForm';
import { useVehicleList } from './queries';
import {
  DEFAULT_VEHICLE_SORT,
  displayPlate,
  FULL_VEHICLE_ACCESS,
  hiddenBySearch,
  nextVehicleSort,
  normalizePlate,
  ownerName,
  vehicleAccess,
  vehicleFooterText,
  vehicleTitle,
  type VehicleSort,
} from './rules';
import { VehicleForm, VEHICLE_LEAVE_TEXT } from './VehicleForm';
import { VehicleDetails, type VehicleActions } from './VehicleDetails';
import { VehicleTable, type VehicleTableHandle } from './VehicleTable';

const SEARCH_DELAY_MS = 250;
const WIDE_MIN_PX = 1600;

type Form =
  | { kind: 'create'; plate?: string; customer?: { publicId: string; name: string } | null }
  | { kind: 'edit' | 'plate' | 'owner' | 'link'; vehicle: Vehicle }
  | null;
type Dialog = { kind: 'delete'; vehicle: Vehicle } | { kind: 'start'; vehicle: Vehicle } | { kind: 'leave'; then: () => void } | null;

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export default function VehiclesScreen() {
  const { queryClient } = useServices();
  const { get, demo } = useRecordClients();
  const { model, setQuery, navigate } = useShell();
  const toast = useToast();
  const me = useMe();
  const access = demo ? FULL_VEHICLE_ACCESS : vehicleAccess(me.data?.membership);
  const accessKnown = demo || me.isSuccess;

  const [sort, setSort] = useState<VehicleSort>(DEFAULT_VEHICLE_SORT);
  const [selected, setSelected] = useState<string | null>(model.selectedId);
  const [customer, setCustomer] = useState<{ publicId: string; name: string | null } | null>(model.open?.customer ? { publicId: model.open.customer, name: null } : null);
  const [form, setForm] = useState<Form>(model.open?.form === 'vehicle-create' ? { kind: 'create' } : null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [formDirty, setFormDirty] = useState(false);
  const table = useRef<VehicleTableHandle>(null);
  useShellDirty(form !== null && formDirty, VEHICLE_LEAVE_TEXT);

  // Opened for one customer: the chip and a create form preset need the customer's name.
  useEffect(() => {
    if (!customer || customer.name !== null) return;
    let live = true;
    getCustomer(get, customer.publicId)
      .then((c) => {
        if (!live) return;
        setCustomer({ publicId: c.publicId, name: c.displayName });
        if (model.open?.form === 'vehicle-create') setForm({ kind: 'create', customer: { publicId: c.publicId, name: c.displayName } });
      })
      .catch(() => live && setCustomer((x) => (x ? { ...x, name: x.publicId } : x)));
    return () => {
      live = false;
    };
  }, [customer, get, model.open?.form]);

  const search = cleanSearch(model.query, 200);
  const debounced = useDebounced(search.trim(), SEARCH_DELAY_MS);
  const params = useMemo(
    () => ({
      search: debounced || undefined,
      customerPublicId: customer?.publicId,
      limit: 100,
      withLastService: true,
      sortBy: sort.column,
      sortOrder: sort.dir,
    }),
    [debounced, customer?.publicId, sort],
  );
  const list = useVehicleList(params, access.list);
  const rows = list.data ?? [];
  const stale = list.isPlaceholderData;
  const narrow = selected !== null || form !== null;

  const guarded = (then: () => void) => {
    if (form !== null && formDirty) setDialog({ kind: 'leave', then });
    else then();
  };
  const canCreate = access.create;
  const openCreate = useCallback((plate?: string) => setForm({ kind: 'create', plate, customer: null }), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== 'n') return;
      if (!canCreate || form !== null || dialog !== null || isModalOpen()) return;
      e.preventDefault();
      openCreate();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [canCreate, form, dialog, openCreate]);

  useEffect(() => {
    if (selected === null || form !== null) return;
    const onDown = (e: MouseEvent) => {
      if (window.innerWidth >= WIDE_MIN_PX) return;
      const t = e.target as Element | null;
      if (t?.closest('.side-panel, .modal-backdrop, .sidebar, tr[data-row], .toast, [role="menu"]')) return;
      setSelected(null);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [selected, form]);

  const onSearchKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape' && search !== '') {
      e.preventDefault();
      e.stopPropagation();
      setQuery('');
    } else if (e.key === 'ArrowDown') {
      e.preventDefault();
      table.current?.focusFirst();
    }
  };

  const afterCreate = (v: Vehicle, restored: boolean) => {
    setForm(null);
    setSelected(v.publicId);
    const hidden = hiddenBySearch(search, { plate: v.plateNumber, title: vehicleTitle(v), owner: ownerName(v.customer) }) || (customer !== null && v.customer?.publicId !== customer.publicId);
    toast(`${restored ? 'Araç geri getirildi' : 'Araç eklendi'}: ${displayPlate(v.plateNumber)}${hidden ? ' · Listede görmek için aramayı temizleyin' : ''}`);
  };

  const refetchList = list.refetch;
  const gone = useCallback(() => void refetchList(), [refetchList]);
  const actions: VehicleActions = {
    startService: (v) => setDialog({ kind: 'start', vehicle: v }),
    newQuote: (v) => navigate({ screen: 'home', open: { home: { kind: 'quote', ...(v.customer ? { customerPublicId: v.customer.publicId } : {}), vehiclePublicId: v.publicId } } }),
    edit: (v) => setForm({ kind: 'edit', vehicle: v }),
    linkCustomer: (v) => setForm({ kind: 'link', vehicle: v }),
    changePlate: (v) => setForm({ kind: 'plate', vehicle: v }),
    changeOwner: (v) => setForm({ kind: 'owner', vehicle: v }),
    remove: (v) => setDialog({ kind: 'delete', vehicle: v }),
    openCustomer: (v) => v.customer && navigate({ screen: 'customers', query: ownerName(v.customer) ?? '', selectedId: v.customer.publicId }),
    openMaintenance: (v) => navigate({ screen: 'maintenance', query: displayPlate(v.plateNumber) }),
    openQuotes: (v) => navigate({ screen: 'quotes', query: displayPlate(v.plateNumber) }),
    openLedger: (v) => navigate({ screen: 'finance', query: displayPlate(v.plateNumber), open: { finance: { tab: 'vehicles' } } }),
    openService: (id) => navigate({ screen: 'services', selectedId: id }),
    gone,
  };

  const chooseRow = (id: string) =>
    guarded(() => {
      setForm(null);
      setSelected(id);
    });

  let content: React.ReactNode;
  const listProblem = list.isError && !list.data ? problemOf(list.error) : null;
  const denied = <EmptyState icon="lock" title="Yetkiniz yok" text="Araç listesi için işletme yetkisi yok." />;
  if (!accessKnown && !me.isError) content = <PlaceholderRows columns={6} label="Araçlar yükleniyor" />;
  else if (!access.list && !me.isError) content = denied;
  else if (me.isError || listProblem) {
    content =
      listProblem?.kind === 'forbidden' || listProblem?.status === 403 ? (
        denied
      ) : (
        <EmptyState icon="alert" title="Araçlar yüklenemedi" text="Bağlantınızı kontrol edip yeniden deneyin.">
          <button type="button" className="btn btn-secondary" onClick={() => void retryFailedReads(queryClient)}>
            Yeniden dene
          </button>
        </EmptyState>
      );
  } else if (list.isPending) content = <PlaceholderRows columns={6} label="Araçlar yükleniyor" />;
  else if (rows.length === 0) {
    const plate = normalizePlate(debounced);
    content = debounced ? (
      <EmptyState icon="search" title="Aramanızla eşleşen araç yok" text={`“${debounced}” için sonuç bulunamadı. Plaka, marka ya da müşteri adı deneyin.`}>
        <div className="rec-row-actions">
          <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
            Aramayı temizle
          </button>
          {plate && canCreate && (
            <button type="button" className="btn btn-primary" onClick={() => openCreate(plate)}>
              {`${displayPlate(plate)} plakasıyla ekle`}
            </button>
          )}
        </div>
      </EmptyState>
    ) : (
      <EmptyState icon="car" title="Henüz araç yok" text="İlk kaydı ekleyin.">
        {canCreate && (
          <button type="button" className="btn btn-primary" onClick={() => openCreate()}>
            Araç Ekle
          </button>
        )}
      </EmptyState>
    );
  } else {
    content = (
      <>
        <div className="rec-table-wrap">
          <VehicleTable ref={table} rows={rows} narrow={narrow} sort={sort} stale={stale} selectedId={selected} onSort={(c) => setSort((s) => nextVehicleSort(s, c))} onOpen={chooseRow} />
        </div>
        <p className="rec-foot" role="status">
          {list.isError ? (
            <>
              {`${rows.length} araç · Liste yenilenemedi; son okunan kayıtlar gösteriliyor.`}{' '}
              <button type="button" className="link-btn" onClick={() => void list.refetch()}>
                Yeniden dene
              </button>
            </>
          ) : (
            vehicleFooterText(rows.length)
          )}
        </p>
      </>
    );
  }

  const done = (text: string, v: Vehicle) => {
    setForm(null);
    setSelected(v.publicId);
    toast(text);
  };

  return (
    <div className={`screen rec-screen ${narrow ? 'has-panel' : ''}`}>
      <ScreenHeader title="Araçlar" subtitle="Araçlar, sahipleri, teknik bilgileri ve servis geçmişleri">
        {canCreate && (
          <button type="button" className="btn btn-primary" onClick={() => guarded(() => openCreate())}>
            <Icon name="plus" /> Araç Ekle
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek araçlar gösteriliyor; hiçbir istek gönderilmez.
          </div>
        )}
        <div className="rec-bar">
          <label className="rec-search">
            <Icon name="search" />
            <input type="search" aria-label="Plaka ara" placeholder="Plaka, marka veya müşteri" value={search} maxLength={200} onChange={(e) => setQuery(e.target.value)} onKeyDown={onSearchKey} />
            {search !== '' && (
              <button type="button" className="icon-btn icon-btn-small" aria-label="Aramayı temizle" title="Aramayı temizle" onClick={() => setQuery('')}>
                <Icon name="close" size={14} />
              </button>
            )}
          </label>
          {customer && (
            <span className="rec-chip">
              {`Müşteri: ${customer.name ?? '…'}`}
              <button type="button" className="icon-btn icon-btn-small" aria-label="Müşteri süzgecini temizle" title="Müşteri süzgecini temizle" onClick={() => setCustomer(null)}>
                <Icon name="close" size={14} />
              </button>
            </span>
          )}
          {stale && (
            <span className="rec-loading" role="status">
              Yükleniyor…
            </span>
          )}
        </div>
        <section className="card rec-card">{content}</section>
      </div>
      {selected !== null && form === null && (
        <VehicleDetails
          id={selected}
          access={access}
          actions={actions}
          onClose={() => setSelected(null)}
        />
      )}
      {form?.kind === 'create' && (
        <VehicleForm
          mode="create"
          initial={{ plate: form.plate, customer: form.customer ?? (customer?.name ? { publicId: customer.publicId, name: customer.name } : null) }}
          onCreated={afterCreate}
          onOpenExisting={(v) => {
            setForm(null);
            setSelected(v.publicId);
          }}
          onDirty={setFormDirty}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'edit' && (
        <VehicleForm
          mode="edit"
          vehicle={form.vehicle}
          onSaved={(v, warning) => {
            if (warning) {
              setForm(null);
              setSelected(v.publicId);
              toast({ text: warning, tone: 'bad' });
            } else done(`Araç bilgileri güncellendi: ${displayPlate(v.plateNumber)}`, v);
          }}
          onDirty={setFormDirty}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'plate' && <PlateChangeForm vehicle={form.vehicle} onDone={(v) => done(`Plaka değiştirildi: ${displayPlate(v.plateNumber)}`, v)} onClose={() => setForm(null)} />}
      {form?.kind === 'owner' && <OwnerChangeForm vehicle={form.vehicle} onDone={(v, name) => done(`Araç sahibi değiştirildi: ${displayPlate(v.plateNumber)} · ${name}`, v)} onClose={() => setForm(null)} />}
      {form?.kind === 'link' && <LinkCustomerForm vehicle={form.vehicle} onDone={(v, name) => done(`Müşteri bağlandı: ${displayPlate(v.plateNumber)} · ${name}`, v)} onClose={() => setForm(null)} />}
      {dialog?.kind === 'delete' && (
        <DeleteVehicleDialog
          vehicle={dialog.vehicle}
          onDone={() => {
            const plate = displayPlate(dialog.vehicle.plateNumber);
            setDialog(null);
            setSelected(null);
            toast(`Araç silindi: ${plate}`);
          }}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'start' && (
        <StartServiceFlow
          vehicle={dialog.vehicle}
          onStarted={() => undefined}
          onOpenService={(id) => {
            setDialog(null);
            navigate({ screen: 'services', selectedId: id });
          }}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'leave' && (
        <ConfirmDialog
          title="Değişiklikleri bırak?"
          text={VEHICLE_LEAVE_TEXT}
          cancelLabel="Forma dön"
          confirmLabel="Değişiklikleri bırak"
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            const then = dialog.then;
            setDialog(null);
            setForm(null);
            then();
          }}
        />
      )}
    </div>
  );
}
