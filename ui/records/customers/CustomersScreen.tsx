import './records.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { formatPlate } from '../../foundation/format/plate';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { retryFailedReads } from '../../foundation/cache/queryClient';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { isModalOpen } from '../../foundation/ui/modalStack';
import { useToast } from '../../foundation/ui/Toasts';
import { getService, type Service } from '../../operations/services/api';
import { StartServiceFlow } from '../../operations/services/StartServiceFlow';
import { useShellDirty } from '../../operations/services/useShellDirty';
import { PaymentForm } from '../../operations/service-payments/PaymentForm';
import { getVehicle, type Vehicle } from '../vehicles/api';
import { listCustomerVehicles, type Customer, type CustomerVehicleRow } from './api';
import { ArchiveCustomerDialog } from './ArchiveCustomerDialog';
import { CustomerForm } from './CustomerForm';
import { CustomerDetails, type CustomerActions } from './CustomerDetails';
import { CustomerTable, PlaceholderRows, type TableHandle } from './CustomerTable';
import { useRecordClients } from './clients';
import { useCustomerList, useReceivables } from './queries';
import { useRestoreCustomer } from './mutations';
import { composeWriteMessage } from '../../foundation/api/outcome';
import {
  cleanCustomerSearch,
  customerAccess,
  customerRow,
  DEFAULT_CUSTOMER_SORT,
  effectiveCustomerSort,
  EMPTY_CUSTOMER_FORM,
  formFromSearch,
  FULL_CUSTOMER_ACCESS,
  LIST_CAP,
  listFooterText,
  localSortAllowed,
  nextCustomerSort,
  searchWouldFind,
  serverSortParams,
  sortCustomerRows,
  type CustomerColumn,
  type CustomerFormValues,
  type CustomerSort,
} from './rules';

const SEARCH_DELAY_MS = 250;
const WIDE_MIN_PX = 1600;

type View = 'active' | 'archive';
type Form = { kind: 'create'; initial: CustomerFormValues } | { kind: 'edit'; customer: Customer } | null;
type Dialog =
  | { kind: 'archive'; customer: Customer; vehicles: CustomerVehicleRow[] | null }
  | { kind: 'askVehicle'; customer: Customer }
  | { kind: 'start'; vehicle: Vehicle }
  | { kind: 'pay'; service: Service }
  | { kind: 'leave'; then: () => void }
  | null;

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export default function CustomersScreen() {
  const { queryClient } = useServices();
  const { get, demo } = useRecordClients();
  const { model, setQuery, navigate } = useShell();
  const toast = useToast();
  const me = useMe();
  const access = demo ? FULL_CUSTOMER_ACCESS : customerAccess(me.data?.membership);
  const accessKnown = demo || me.isSuccess;

  const [view, setView] = useState<View>('active');
  const [debtors, setDebtors] = useState(false);
  const [sort, setSort] = useState<CustomerSort>(DEFAULT_CUSTOMER_SORT);
  const [selected, setSelected] = useState<string | null>(model.selectedId);
  const [form, setForm] = useState<Form>(model.open?.form === 'customer-create' ? { kind: 'create', initial: formFromSearch(model.query) } : null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [restoreError, setRestoreError] = useState<string | null>(null);
  const formDirty = useRef<{ dirty: boolean; text: string }>({ dirty: false, text: '' });
  const [dirtyState, setDirtyState] = useState<{ dirty: boolean; text: string }>({ dirty: false, text: '' });
  const table = useRef<TableHandle>(null);
  const restore = useRestoreCustomer();

  const search = cleanCustomerSearch(model.query);
  const debounced = useDebounced(search.trim(), SEARCH_DELAY_MS);
  const archive = view === 'archive';
  const onDirty = useCallback((dirty: boolean, text: string) => {
    formDirty.current = { dirty, text };
    setDirtyState((d) => (d.dirty === dirty && d.text === text ? d : { dirty, text }));
  }, []);
  useShellDirty(form !== null && dirtyState.dirty, dirtyState.text);

  // Anything that would drop the open form asks first when the form holds input.
  const guarded = (then: () => void) => {
    if (form !== null && formDirty.current.dirty) setDialog({ kind: 'leave', then });
    else then();
  };

  const params = useMemo(
    () =>
      archive
        ? { search: debounced || undefined, limit: LIST_CAP, includeArchived: true, ...serverSortParams(sort) }
        : { search: debounced || undefined, includeVehicles: true, limit: LIST_CAP, includeAccount: true, hasBalance: debtors || undefined, ...serverSortParams(sort) },
    [archive, debounced, debtors, sort],
  );
  const list = useCustomerList(params, access.list);
  const receivables = useReceivables(debounced, access.list && access.money && !archive);

  const allRows = useMemo(() => (list.data ?? []).filter((c) => (archive ? c.isArchived !== false : !c.isArchived)).map(customerRow), [list.data, archive]);
  const shownSort = effectiveCustomerSort(sort, allRows.length, archive);
  const rows = useMemo(() => sortCustomerRows(allRows, shownSort), [allRows, shownSort]);
  const stale = list.isPlaceholderData || (list.isFetching && !list.isPending && list.isPlaceholderData);
  const narrow = selected !== null || form !== null;

  const switchView = (next: View) =>
    guarded(() => {
      setView(next);
      setSort(DEFAULT_CUSTOMER_SORT);
      setSelected(null);
      setForm(null);
      if (next === 'archive') setDebtors(false);
    });

  const openCreate = useCallback((initial: CustomerFormValues = EMPTY_CUSTOMER_FORM) => setForm({ kind: 'create', initial }), []);
  const canCreate = access.create;

  // Ctrl+N (or Command+N) opens the create form when nothing else is open.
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

  // In a narrow window the inspector covers the list, so a press elsewhere closes it.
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

  const afterCreate = (c: Customer) => {
    setForm(null);
    setView('active');
    setSelected(c.publicId);
    const hidden = debtors || !searchWouldFind(search, c.displayName, c.phone);
    toast(`Müşteri eklendi: ${c.displayName}${hidden ? ' · Listede görmek için aramayı temizleyin' : ''}`);
    if (access.vehicleCreate) setDialog({ kind: 'askVehicle', customer: c });
  };

  const doRestore = async (c: Customer) => {
    setRestoreError(null);
    const before = await listCustomerVehicles(get, c.publicId).catch(() => null);
    restore.submit(c.publicId, {
      onSuccess: async () => {
        setView('active');
        const after = await listCustomerVehicles(get, c.publicId).catch(() => null);
        const returned = before && after ? after.filter((v) => !before.some((b) => b.publicId === v.publicId)).length : null;
        toast(`Müşteri geri yüklendi: ${c.displayName}${returned ? ` · ${returned} aracı da döndü` : ''}`);
      },
      onError: (e) => setRestoreError(`Müşteri geri yüklenemedi. ${composeWriteMessage(problemOf(e))}`),
    });
  };

  const actions: CustomerActions = {
    edit: (c) => setForm({ kind: 'edit', customer: c }),
    archive: (c, vehicles) => setDialog({ kind: 'archive', customer: c, vehicles }),
    restore: (c) => void doRestore(c),
    addVehicle: (c) => navigate({ screen: 'vehicles', open: { form: 'vehicle-create', customer: c.publicId } }),
    startService: async (vehicleId) => {
      try {
        setDialog({ kind: 'start', vehicle: await getVehicle(get, vehicleId) });
      } catch (e) {
        toast({ text: problemOf(e).message, tone: 'bad' });
      }
    },
    openVehicles: (c) => navigate({ screen: 'vehicles', open: { customer: c.publicId } }),
    openVehicle: (v) => navigate({ screen: 'vehicles', query: formatPlate(v.plateNumber), selectedId: v.publicId }),
    openServices: (c) => navigate({ screen: 'services', open: { customer: c.publicId } }),
    openService: (id) => navigate({ screen: 'services', selectedId: id }),
    openQuote: (number, id) => navigate({ screen: 'quotes', query: number, selectedId: id }),
    newQuote: (c) => navigate({ screen: 'home', open: { home: { kind: 'quote', customerPublicId: c.publicId } } }),
    pay: async (serviceId) => {
      try {
        setDialog({ kind: 'pay', service: await getService(get, serviceId) });
      } catch (e) {
        toast({ text: problemOf(e).message, tone: 'bad' });
      }
    },
  };

  const chooseRow = (id: string) => guarded(() => {
    setForm(null);
    setSelected(id);
  });

  let content: React.ReactNode;
  const listProblem = list.isError && !list.data ? problemOf(list.error) : null;
  if (!accessKnown && !me.isError) {
    content = <PlaceholderRows columns={3} label="Müşteriler yükleniyor" />;
  } else if (!access.list && !me.isError) {
    content = <EmptyState icon="lock" title="Yetkiniz yok" text="Müşteri listesini görmek için işletme sahibinden yetki isteyin." />;
  } else if (me.isError || listProblem) {
    const forbidden = listProblem?.kind === 'forbidden' || listProblem?.status === 403;
    content = forbidden ? (
      <EmptyState icon="lock" title="Yetkiniz yok" text="Müşteri listesini görmek için işletme sahibinden yetki isteyin." />
    ) : (
      <EmptyState icon="alert" title="Müşteriler yüklenemedi" text="Bağlantınızı kontrol edip yeniden deneyin.">
        <button type="button" className="btn btn-secondary" onClick={() => void retryFailedReads(queryClient)}>
          Yeniden dene
        </button>
      </EmptyState>
    );
  } else if (list.isPending || (stale && rows.length === 0)) {
    content = <PlaceholderRows columns={narrow ? 3 : 6} label="Müşteriler yükleniyor" />;
  } else if (rows.length === 0) {
    content = debounced ? (
      <EmptyState
        icon="search"
        title="Aramanızla eşleşen müşteri yok"
        text={`“${debounced}” için sonuç bulunamadı. Ad ya da telefon deneyin${archive ? '.' : '; silinmiş müşteriler Arşiv’de durur.'}`}
      >
        <div className="rec-row-actions">
          <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
            Aramayı temizle
          </button>
          {canCreate && !archive && (
            <button type="button" className="btn btn-primary" onClick={() => openCreate(formFromSearch(debounced))}>
              {`“${debounced}” adıyla ekle`}
            </button>
          )}
        </div>
      </EmptyState>
    ) : archive ? (
      <EmptyState icon="users" title="Arşivde müşteri yok" text="Silinen müşteriler burada durur ve geri yüklenebilir." />
    ) : debtors ? (
      <EmptyState icon="wallet" title="Bekleyen ödemesi olan müşteri yok" text="Tamamlanan servislerde bekleyen tahsilat yok." />
    ) : (
      <EmptyState icon="users" title="Henüz müşteri yok" text="İlk kaydı ekleyin.">
        {canCreate && (
          <button type="button" className="btn btn-primary" onClick={() => openCreate()}>
            Yeni Müşteri
          </button>
        )}
      </EmptyState>
    );
  } else {
    const total = !archive && access.money && receivables.data ? { cents: receivables.data.pendingPaymentCents, count: receivables.data.customerCount } : null;
    content = (
      <>
        <div className="rec-table-wrap">
          <CustomerTable
            ref={table}
            rows={rows}
            narrow={narrow}
            money={access.money}
            archive={archive}
            localSort={localSortAllowed(allRows.length, archive)}
            sort={shownSort}
            stale={stale}
            selectedId={selected}
            total={total}
            onSort={(c) => setSort((s) => nextSortFrom(s, c, allRows.length, archive))}
            onOpen={chooseRow}
          />
        </div>
        <p className="rec-foot" role="status">
          {listFooterText(rows.length, archive)}
        </p>
      </>
    );
  }

  const debtorsShown = view === 'active' && access.money && access.list && (selected === null || debtors);

  return (
    <div className={`screen rec-screen ${selected !== null || form !== null ? 'has-panel' : ''}`}>
      <ScreenHeader title="Müşteriler" subtitle="Müşteriler, iletişim bilgileri, araçları ve hesapları">
        {canCreate && (
          <button type="button" className="btn btn-primary" onClick={() => guarded(() => openCreate())}>
            <Icon name="plus" /> Yeni Müşteri
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek müşteriler gösteriliyor; hiçbir istek gönderilmez.
          </div>
        )}
        <div className="rec-bar">
          <div className="rec-segments" role="radiogroup" aria-label="Müşteri listesi">
            {(['active', 'archive'] as const).map((v) => (
              <button key={v} type="button" role="radio" aria-checked={view === v} className={`rec-segment ${view === v ? 'is-active' : ''}`} onClick={() => view !== v && switchView(v)}>
                {v === 'active' ? 'Aktif' : 'Arşiv'}
              </button>
            ))}
          </div>
          <label className="rec-search">
            <Icon name="search" />
            <span className="sr-only">Müşteri ara</span>
            <input type="search" aria-label="Müşteri ara" placeholder="Ad veya telefon" value={search} maxLength={200} onChange={(e) => setQuery(cleanCustomerSearch(e.target.value))} onKeyDown={onSearchKey} />
            {search !== '' && (
              <button type="button" className="icon-btn icon-btn-small" aria-label="Aramayı temizle" title="Aramayı temizle" onClick={() => setQuery('')}>
                <Icon name="close" size={14} />
              </button>
            )}
          </label>
          {debtorsShown && (
            <button type="button" className={`btn btn-small ${debtors ? 'btn-primary' : 'btn-secondary'}`} aria-pressed={debtors} onClick={() => setDebtors((d) => !d)}>
              {receivables.data ? `Borcu olanlar (${receivables.data.customerCount})` : 'Borcu olanlar'}
            </button>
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
        <CustomerDetails
          id={selected}
          access={access}
          restoring={restore.isPending}
          restoreError={restoreError}
          actions={actions}
          onClose={() => setSelected(null)}
        />
      )}
      {form?.kind === 'create' && (
        <CustomerForm
          mode="create"
          initial={form.initial}
          onCreated={afterCreate}
          onOpenExisting={(id) => {
            setForm(null);
            setView('active');
            setSelected(id);
          }}
          onDirty={onDirty}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'edit' && (
        <CustomerForm
          mode="edit"
          customer={form.customer}
          onSaved={(c) => {
            setForm(null);
            setSelected(c.publicId);
            toast(`Müşteri bilgileri güncellendi: ${c.displayName}`);
          }}
          onSearchArchive={(name) => {
            setForm(null);
            setView('archive');
            setSelected(null);
            setQuery(name);
          }}
          onDirty={onDirty}
          onClose={() => setForm(null)}
        />
      )}
      {dialog?.kind === 'archive' && (
        <ArchiveCustomerDialog
          customer={dialog.customer}
          vehicles={dialog.vehicles}
          onDone={(n) => {
            const name = dialog.customer.displayName;
            setDialog(null);
            setSelected(null);
            toast({ text: `Müşteri silindi: ${name}${n > 0 ? ` · ${n} aracı da arşive taşındı` : ''}`, action: { label: 'Arşiv’e git', onClick: () => switchView('archive') } });
          }}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'askVehicle' && (
        <ConfirmDialog
          title="Müşteri eklendi"
          text="Bu müşteriye araç eklemek ister misiniz?"
          cancelLabel="Şimdi Değil"
          confirmLabel="Araç Ekle"
          confirmTone="primary"
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            const c = dialog.customer;
            setDialog(null);
            actions.addVehicle(c);
          }}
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
      {dialog?.kind === 'pay' && <PaymentForm record={dialog.service} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'leave' && (
        <ConfirmDialog
          title="Değişiklikleri bırak?"
          text={formDirty.current.text}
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

function nextSortFrom(s: CustomerSort, c: CustomerColumn, rows: number, archive: boolean): CustomerSort {
  return nextCustomerSort(effectiveCustomerSort(s, rows, archive), c);
}
