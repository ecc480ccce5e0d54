import './services.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { formatPlate } from '../../foundation/format/plate';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { useToast } from '../../foundation/ui/Toasts';
import { AmountsForm } from '../service-amounts/AmountsForm';
import { isPartJob, type Service } from './api';
import { NO_ACCESS, serviceAccess, type ServiceAccess } from './access';
import { CancelServiceDialog } from './CancelServiceDialog';
import { DeleteServiceDialog } from './DeleteServiceDialog';
import { EditDetailsForm } from './EditDetailsForm';
import { EditNotesForm } from './EditNotesForm';
import { DEFAULT_SORT, effectiveSort, listColumns, nextSort, showsProfit, showsTotals, sortRows, TABS, type Column, type Sort, type Tab } from './listModel';
import { partJobsState, useShopFeatures } from './queries';
import { ServiceListFooter } from './ServiceListFooter';
import { ServicePanel } from './ServicePanel';
import { PlaceholderRows, ServiceTable, type ServiceTableHandle } from './ServiceTable';
import { ServiceTabs } from './ServiceTabs';
import { StartServiceFlow } from './StartServiceFlow';
import { PartJobForm } from './PartJobForm';
import { useServiceListing } from './useServiceListing';

const SEARCH_DELAY_MS = 250;
const WIDE_MIN_PX = 1600;
const FULL_ACCESS: ServiceAccess = Object.fromEntries(Object.keys(NO_ACCESS).map((k) => [k, true])) as unknown as ServiceAccess;

type Form = { kind: 'edit' | 'notes' | 'amounts' | 'cancel' | 'delete'; record: Service } | { kind: 'start' } | { kind: 'partJob' } | null;

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

function useWindowWide(): boolean {
  const [wide, setWide] = useState(() => window.innerWidth >= WIDE_MIN_PX);
  useEffect(() => {
    const on = () => setWide(window.innerWidth >= WIDE_MIN_PX);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return wide;
}

const searchField = () => document.querySelector<HTMLInputElement>('.sidebar-search input[type="search"]');
const plateOf = (s: Service) => (isPartJob(s) ? (s.partType ?? '—') : formatPlate(s.vehicle?.plateNumber));

export default function ServicesScreen() {
  const { mode, apiWrite, files } = useServices();
  const demo = mode === 'demo';
  const { model, setQuery } = useShell();
  const toast = useToast();
  const me = useMe();
  // The sample workshop is shown through its owner's eyes.
  const access = demo ? FULL_ACCESS : serviceAccess(me.data?.membership);
  const features = useShopFeatures(!demo);
  const partJobs = !demo && partJobsState(features).on;

  const [tab, setTab] = useState<Tab>(model.open?.filter === 'open' ? 'open' : 'all');
  const [sort, setSort] = useState<Sort>(DEFAULT_SORT);
  const [customer, setCustomer] = useState<string | null>(model.open?.customer ?? null);
  const [selected, setSelected] = useState<string | null>(model.selectedId);
  const [form, setForm] = useState<Form>(null);
  const [replayed, setReplayed] = useState<string | null>(null);
  const search = useDebounced(model.query, SEARCH_DELAY_MS);
  const table = useRef<ServiceTableHandle>(null);
  const windowWide = useWindowWide();

  const filter = { tab, search, customerPublicId: customer, partJobs };
  const listing = useServiceListing(filter, sort, demo);
  const shownSort = effectiveSort(sort, listing.allLoaded);
  const rows = useMemo(() => sortRows(listing.rows, shownSort), [listing.rows, shownSort]);
  const wide = windowWide && selected === null && form === null;
  const profit = showsProfit(listing.rows);
  const columns = listColumns({ wide, money: access.money, profit });

  // A record picked in the palette while this screen is already shown arrives as a new
  // navigation to the same screen, which does not recreate it.
  const opened = useRef(model.openCounter);
  useEffect(() => {
    if (opened.current === model.openCounter) return;
    opened.current = model.openCounter;
    if (model.selectedId && form === null) setSelected(model.selectedId);
  }, [model.openCounter, model.selectedId, form]);

  const openRow = useCallback(
    (id: string) => {
      if (form) return;
      setSelected(id);
    },
    [form],
  );

  // The shell's search field belongs to the sidebar: Arrow down leaves it for the rows and
  // Escape empties it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.target !== searchField()) return;
      if (e.key === 'ArrowDown') {
        e.preventDefault();
        table.current?.focusFirst();
      } else if (e.key === 'Escape' && model.query !== '') {
        e.preventDefault();
        e.stopPropagation();
        setQuery('');
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [model.query, setQuery]);

  // In a narrow window the panel covers the list, so a press anywhere else closes it.
  useEffect(() => {
    if (selected === null || form !== null) return;
    const onDown = (e: MouseEvent) => {
      if (window.innerWidth >= WIDE_MIN_PX) return;
      const t = e.target as Element | null;
      if (t?.closest('.side-panel, .modal-backdrop, .svc-menu, .sidebar, tr[data-row]')) return;
      setSelected(null);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [selected, form]);

  const afterForm = (text: string) => {
    setForm(null);
    toast(text);
  };

  const canWrite = apiWrite !== null;
  const canStart = canWrite && files !== null && access.start;
  const partJobButton = partJobs && canWrite && access.partJob && (
    <button type="button" className="btn btn-secondary" onClick={() => setForm({ kind: 'partJob' })}>
      Parça işi aç
    </button>
  );
  const startButton = canStart && (
    <button type="button" className="btn btn-primary" onClick={() => setForm({ kind: 'start' })}>
      <Icon name="plus" /> Servis Başlat
    </button>
  );
  const handlers = (record: Service) => ({
    edit: () => setForm({ kind: 'edit', record }),
    notes: () => setForm({ kind: 'notes', record }),
    amounts: () => setForm({ kind: 'amounts', record }),
    cancel: () => setForm({ kind: 'cancel', record }),
    delete: () => setForm({ kind: 'delete', record }),
  });

  const customerName = customer ? (listing.rows[0]?.customer ?? customer) : null;
  const tabLabel = TABS.find((t) => t.id === tab)!.label;
  const query = model.query.trim();

  let content: React.ReactNode;
  if (listing.problem) {
    content =
      listing.problem.kind === 'forbidden' ? (
        <EmptyState icon="lock" title="Yetkiniz yok" text="Servis listesini görmek için işletme sahibinden yetki isteyin." />
      ) : (
        <EmptyState icon="alert" title="Servisler yüklenemedi" text="Bağlantınızı kontrol edip yeniden deneyin.">
          <button type="button" className="btn btn-secondary" onClick={listing.refetch}>
            Yeniden dene
          </button>
        </EmptyState>
      );
  } else if (listing.loading) {
    content = <PlaceholderRows columns={columns.length} />;
  } else if (rows.length === 0) {
    content = query ? (
      <EmptyState icon="search" title="Aramanızla eşleşen servis yok" text={`“${query}” için sonuç bulunamadı. Plaka, müşteri, servis no veya işlem türü deneyin.`}>
        <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
          Aramayı temizle
        </button>
      </EmptyState>
    ) : tab !== 'all' ? (
      <EmptyState icon="wrench" title={`${tabLabel} sekmesinde servis yok`} text="">
        <button type="button" className="btn btn-secondary" onClick={() => setTab('all')}>
          Tümünü göster
        </button>
      </EmptyState>
    ) : (
      <EmptyState icon="wrench" title="Henüz servis yok" text="İlk servisi başlatın.">
        {startButton}
      </EmptyState>
    );
  } else {
    content = (
      <>
        <div className="svc-table-wrap">
          <ServiceTable
            ref={table}
            rows={rows}
            columns={columns}
            sort={shownSort}
            allLoaded={listing.allLoaded}
            stale={listing.stale}
            selectedId={selected}
            totals={showsTotals({ money: access.money, wide, allLoaded: listing.allLoaded, rows: rows.length })}
            onSort={(c: Column) => setSort((s) => nextSort(effectiveSort(s, listing.allLoaded), c))}
            onOpen={openRow}
          />
        </div>
        <ServiceListFooter loaded={rows.length} total={listing.total} allLoaded={listing.allLoaded} hasMore={listing.hasMore} fetching={listing.fetchingMore} onMore={listing.fetchMore} />
      </>
    );
  }

  return (
    <div className={`screen svc-screen ${selected !== null || form !== null ? 'has-panel' : ''}`}>
      <ScreenHeader title="Servisler" subtitle="Açık, tamamlanan ve iptal edilen servis kayıtları">
        {partJobButton}
        {startButton}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek servisler gösteriliyor; hiçbir istek gönderilmez.
          </div>
        )}
        <div className="svc-bar">
          <ServiceTabs tab={tab} counts={listing.counts} onChange={setTab} />
          {customerName && (
            <span className="svc-chip">
              {`Müşteri: ${customerName}`}
              <button type="button" className="icon-btn icon-btn-small" aria-label="Müşteri süzgecini temizle" title="Müşteri süzgecini temizle" onClick={() => setCustomer(null)}>
                <Icon name="close" size={14} />
              </button>
            </span>
          )}
          {listing.stale && (
            <span className="svc-loading" role="status">
              Yükleniyor…
            </span>
          )}
        </div>
        <section className="card svc-card">{content}</section>
      </div>
      {selected !== null && (form === null || form.kind === 'cancel' || form.kind === 'delete') && (
        <ServicePanel key={selected} id={selected} replayed={replayed === selected} demo={demo} access={access} canWrite={canWrite} handlers={handlers} onClose={() => setSelected(null)} />
      )}
      {form?.kind === 'start' && (
        <StartServiceFlow
          onStarted={(id) => {
            setTab('all');
            setSelected(id);
          }}
          onOpenService={(id) => {
            setForm(null);
            setSelected(id);
          }}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'partJob' && (
        <PartJobForm
          onOpened={(answer) => {
            setForm(null);
            setReplayed(answer.replayed === true ? answer.publicId : null);
            setTab('all');
            setSelected(answer.publicId);
          }}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'edit' && (
        <EditDetailsForm record={form.record} subtitle={plateOf(form.record)} onSaved={() => afterForm('Servis bilgileri kaydedildi.')} onClose={() => setForm(null)} />
      )}
      {form?.kind === 'notes' && (
        <EditNotesForm record={form.record} subtitle={plateOf(form.record)} onSaved={() => afterForm('Notlar kaydedildi.')} onClose={() => setForm(null)} />
      )}
      {form?.kind === 'amounts' && <AmountsForm record={form.record} onClose={() => setForm(null)} />}
      {form?.kind === 'cancel' && (
        <CancelServiceDialog record={form.record} money={access.money} onDone={() => afterForm('Servis iptal edildi.')} onClose={() => setForm(null)} />
      )}
      {form?.kind === 'delete' && (
        <DeleteServiceDialog
          record={form.record}
          money={access.money}
          onDone={() => {
            afterForm('Servis silindi.');
            setSelected(null);
            searchField()?.focus();
          }}
          onClose={() => setForm(null)}
        />
      )}
    </div>
  );
}
