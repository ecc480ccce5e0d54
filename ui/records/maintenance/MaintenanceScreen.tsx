import '../customers/records.css';
import './maintenance.css';
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useRef, useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { formatPhone } from '../../foundation/format/phone';
import { formatPlate } from '../../foundation/format/plate';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Tabs } from '../../foundation/ui/Tabs';
import { useToast } from '../../foundation/ui/Toasts';
import { listActiveServicesForVehicle, type ActiveService } from '../../operations/services/api';
import { StartServiceFlow } from '../../operations/services/StartServiceFlow';
import { PlaceholderRows } from '../customers/CustomerTable';
import { useRecordClients } from '../customers/clients';
import { getVehicle, type Vehicle } from '../vehicles/api';
import { FULL_MAINTENANCE_ACCESS, maintenanceAccess } from './access';
import { LIST_LIMIT, type MaintenancePeriod } from './api';
import { ClosePeriodForm } from './ClosePeriodForm';
import { ContactForm } from './ContactForm';
import { CreatePeriodForm } from './CreatePeriodForm';
import { EditDueForm } from './EditDueForm';
import { PeriodDetails, type DetailsActions } from './PeriodDetails';
import { maintenanceKeys, usePeriodList } from './queries';
import { baseOrder, countText, dotted, dueGroup, gaugeCounts, GROUP_TEXT, GROUPS, matchesSearch, OUTCOME_LABELS, REASON_LABELS, remainingText, statusBadge, statusRank, type DueGroup } from './rules';

type Tab = 'open' | 'history';
type Form = { kind: 'create' } | { kind: 'edit' | 'close' | 'contact'; period: MaintenancePeriod } | null;
type SortCol = 'plate' | 'customer' | 'due' | 'remaining' | 'status';
type Start =
  | { step: 'checking'; period: MaintenancePeriod }
  | { step: 'open'; period: MaintenancePeriod; service: ActiveService }
  | { step: 'ask'; period: MaintenancePeriod; vehicle: Vehicle | null }
  | { step: 'form'; period: MaintenancePeriod; vehicle: Vehicle | null; linked: boolean }
  | null;

const DENIED = 'Bu işlem için yetkiniz yok. Bütün bakımları görmek için işletme sahibinden “Tüm bakımları listeleme” yetkisi isteyin.';

const COLUMNS: { id: SortCol | 'phone' | 'vehicle'; label: string; wideOnly?: boolean }[] = [
  { id: 'plate', label: 'Plaka' },
  { id: 'customer', label: 'Müşteri' },
  { id: 'phone', label: 'Telefon', wideOnly: true },
  { id: 'vehicle', label: 'Araç', wideOnly: true },
  { id: 'due', label: 'Sonraki bakım' },
  { id: 'remaining', label: 'Kalan' },
  { id: 'status', label: 'Durum' },
];

function sortValue(p: MaintenancePeriod, col: SortCol): string | number {
  switch (col) {
    case 'plate':
      return p.vehicle.plateNumber;
    case 'customer':
      return p.customer?.fullName ?? '';
    case 'due':
      return p.nextMaintenanceDate;
    case 'remaining':
      return p.derived.daysUntil ?? Number.MAX_SAFE_INTEGER;
    default:
      return statusRank(p);
  }
}

const isForbidden = (e: unknown) => e !== null && e !== undefined && problemOf(e).kind === 'forbidden';

export default function MaintenanceScreen() {
  const { apiWrite, files } = useServices();
  const { get, demo, scope } = useRecordClients();
  const { model, navigate } = useShell();
  const queryClient = useQueryClient();
  const toast = useToast();
  const me = useMe();
  const access = demo ? FULL_MAINTENANCE_ACCESS : maintenanceAccess(me.data?.membership);
  const writable = demo || apiWrite !== null;
  const accessKnown = demo || me.isSuccess;

  const activeList = usePeriodList('active', access.list);
  const historyList = usePeriodList('history', access.list);
  const [tab, setTab] = useState<Tab>('open');
  const [group, setGroup] = useState<DueGroup | null>(null);
  const [query, setQuery] = useState(model.query);
  const [selected, setSelected] = useState<string | null>(model.selectedId);
  const [form, setForm] = useState<Form>(null);
  const [closedNotice, setClosedNotice] = useState(false);
  const [sort, setSort] = useState<{ col: SortCol; dir: 'asc' | 'desc' } | null>(null);
  const [start, setStart] = useState<Start>(null);
  const search = useRef<HTMLInputElement>(null);

  const refreshAll = useCallback(() => void queryClient.invalidateQueries({ queryKey: [maintenanceKeys.family, scope] }), [queryClient, scope]);

  const list = tab === 'open' ? activeList : historyList;
  const denied = accessKnown && (!access.list || isForbidden(activeList.error) || isForbidden(historyList.error));
  const counts = useMemo(() => gaugeCounts(activeList.data ?? []), [activeList.data]);
  const activeFull = (activeList.data?.length ?? 0) >= LIST_LIMIT;
  const historyFull = (historyList.data?.length ?? 0) >= LIST_LIMIT;

  const rows = useMemo(() => {
    let r = baseOrder(list.data ?? []).filter((p) => matchesSearch(p, query));
    if (tab === 'open' && group) r = r.filter((p) => dueGroup(p) === group);
    if (sort) {
      const sign = sort.dir === 'asc' ? 1 : -1;
      r = [...r].sort((a, b) => {
        const x = sortValue(a, sort.col);
        const y = sortValue(b, sort.col);
        return (typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y), 'tr')) * sign;
      });
    }
    return r;
  }, [list.data, query, tab, group, sort]);

  const choose = (id: string) => {
    if (form || start) return;
    setClosedNotice(false);
    setSelected(id);
  };

  const clickGauge = (g: DueGroup) => {
    setTab('open');
    setGroup((cur) => (cur === g ? null : g));
  };

  const clickSort = (col: SortCol) =>
    setSort((cur) => (cur?.col !== col ? { col, dir: 'asc' } : cur.dir === 'asc' ? { col, dir: 'desc' } : null));

  const closedElsewhere = () => {
    setForm(null);
    setClosedNotice(true);
    refreshAll();
  };

  const beginStart = (period: MaintenancePeriod) => {
    setStart({ step: 'checking', period });
    void Promise.allSettled([listActiveServicesForVehicle(get, period.vehicle.publicId), getVehicle(get, period.vehicle.publicId)]).then(([open, vehicle]) => {
      const v = vehicle.status === 'fulfilled' ? vehicle.value : null;
      const first = open.status === 'fulfilled' ? open.value[0] : undefined;
      setStart(first ? { step: 'open', period, service: first } : { step: 'ask', period, vehicle: v });
    });
  };

  const actions: DetailsActions = {
    edit: (p) => setForm({ kind: 'edit', period: p }),
    contact: (p) => setForm({ kind: 'contact', period: p }),
    close: (p) => setForm({ kind: 'close', period: p }),
    start: beginStart,
    openVehicle: (p) => navigate({ screen: 'vehicles', query: formatPlate(p.vehicle.plateNumber), selectedId: p.vehicle.publicId }),
    openCustomer: (p) => p.customer && navigate({ screen: 'customers', selectedId: p.customer.publicId }),
    openService: (id) => navigate({ screen: 'services', selectedId: id }),
    gone: refreshAll,
  };

  const showProblem = (p: Problem) => (p.kind === 'network' || p.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message);

  let content;
  if (denied) {
    content = <EmptyState icon="lock" title="Yetkiniz yok" text={DENIED} />;
  } else if (list.isPending) {
    content = <PlaceholderRows columns={7} label="Bakımlar yükleniyor" />;
  } else if (list.isError && !list.data) {
    const p = problemOf(list.error);
    content = (
      <EmptyState icon="alert" title={p.kind === 'unauthorized' ? 'Oturum kapandı' : 'Bakımlar yüklenemedi'} text={showProblem(p)}>
        <button type="button" className="btn btn-secondary" onClick={() => void list.refetch()}>
          Yeniden dene
        </button>
      </EmptyState>
    );
  } else if ((activeList.data?.length ?? 0) + (historyList.data?.length ?? 0) === 0 && !query) {
    content = (
      <EmptyState icon="calendar" title="Henüz bakım takibi yok" text="Bir araç için bakım takibi ekleyerek başlayın.">
        {access.write && writable && (
          <button type="button" className="btn btn-primary" onClick={() => setForm({ kind: 'create' })}>
            Bakım Ekle
          </button>
        )}
      </EmptyState>
    );
  } else if (rows.length === 0) {
    content = query ? (
      <EmptyState icon="search" title="Aramanızla eşleşen bakım yok" text={`“${query}” için sonuç bulunamadı. Plaka, müşteri ya da telefon deneyin.`}>
        <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
          Aramayı temizle
        </button>
      </EmptyState>
    ) : tab === 'open' && group ? (
      <EmptyState icon="calendar" title="Bu görünümde kayıt yok." text={GROUP_TEXT[group].empty}>
        <button type="button" className="btn btn-secondary" onClick={() => setGroup(null)}>
          Süzgeci kaldır
        </button>
      </EmptyState>
    ) : tab === 'open' ? (
      <EmptyState icon="calendar" title="Yaklaşan bakım yok." text="Bir araç için bakım takibi ekleyerek başlayın." />
    ) : (
      <EmptyState icon="calendar" title="Geçmiş bakım yok." text="Kapanan bakım dönemleri burada listelenir." />
    );
  } else {
    const narrow = selected !== null || form !== null;
    const cols = COLUMNS.filter((c) => !(narrow && c.wideOnly));
    content = (
      <div className="rec-table-wrap">
        <table className="table rec-table" aria-label="Bakımlar">
          <thead>
            <tr>
              {cols.map((c) =>
                c.id === 'phone' || c.id === 'vehicle' ? (
                  <th key={c.id}>{c.label}</th>
                ) : (
                  <th key={c.id} aria-sort={sort?.col === c.id ? (sort.dir === 'asc' ? 'ascending' : 'descending') : 'none'}>
                    <button type="button" className="link-btn" onClick={() => clickSort(c.id as SortCol)}>
                      {c.label}
                    </button>
                  </th>
                ),
              )}
            </tr>
          </thead>
          <tbody>
            {rows.map((p, i) => {
              const badge = statusBadge(p);
              const remaining = remainingText(p);
              return (
                <tr
                  key={p.publicId}
                  tabIndex={0}
                  className={selected === p.publicId ? 'selected' : ''}
                  aria-selected={selected === p.publicId}
                  data-row={i}
                  onClick={() => choose(p.publicId)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') choose(p.publicId);
                    if (e.key === 'ArrowDown') (e.currentTarget.nextElementSibling as HTMLElement | null)?.focus();
                    if (e.key === 'ArrowUp') {
                      const prev = e.currentTarget.previousElementSibling as HTMLElement | null;
                      if (prev) prev.focus();
                      else search.current?.focus();
                    }
                  }}
                >
                  <td className="strong">{formatPlate(p.vehicle.plateNumber)}</td>
                  <td>{p.customer?.fullName ?? '—'}</td>
                  {!narrow && <td>{p.customer?.phone ? formatPhone(p.customer.phone) : '—'}</td>}
                  {!narrow && <td>{[p.vehicle.brand, p.vehicle.model, p.vehicle.year].filter(Boolean).join(' ')}</td>}
                  <td>{dotted(p.nextMaintenanceDate)}</td>
                  <td className={remaining.late ? 'mnt-late' : ''}>{remaining.text}</td>
                  <td>
                    <span className={`svc-tag tone-${badge.tone}`}>{badge.label}</span>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    );
  }

  const footer = (() => {
    if (denied || !list.data || rows.length === 0) return null;
    if (list.isError)
      return (
        <>
          {rows.length} kayıt · Liste yenilenemedi; son okunan kayıtlar gösteriliyor.{' '}
          <button type="button" className="link-btn" onClick={() => void list.refetch()}>
            Yeniden dene
          </button>
        </>
      );
    if (tab === 'open' && activeFull) return 'En yakın tarihli 200 bakım gösteriliyor; daha ileri tarihliler listede yok. Belirli bir aracı bulmak için plaka ile arayın.';
    if (tab === 'history' && historyFull && !query) return '200+ kayıt';
    return `${rows.length} kayıt`;
  })();

  const countLabel = (n: number | undefined, full: boolean) => (n === undefined ? '' : ` (${full ? '200+' : n})`);

  return (
    <div className={`screen rec-screen ${selected || form ? 'has-panel' : ''}`}>
      <ScreenHeader title="Bakım Takibi">
        {access.write && writable && !denied && (
          <button type="button" className="btn btn-primary" onClick={() => setForm({ kind: 'create' })}>
            Bakım Ekle
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek bakımlar gösteriliyor; hiçbir istek gönderilmez.
          </div>
        )}
        {!denied && (
          <div className="mnt-gauges" role="group" aria-label="Bakım göstergeleri">
            {GROUPS.map((g) => (
              <button key={g} type="button" className={`mnt-gauge mnt-${g} ${group === g ? 'on' : ''}`} aria-pressed={group === g} onClick={() => clickGauge(g)}>
                <span className="mnt-gauge-label">{GROUP_TEXT[g].label}</span>
                <strong className="mnt-gauge-count">{activeList.isPending ? '…' : activeList.data ? countText(counts[g]) : '—'}</strong>
                <span className="muted">{GROUP_TEXT[g].note}</span>
              </button>
            ))}
          </div>
        )}
        {!denied && (
          <div className="rec-bar">
            <label className="rec-search">
              <span className="sr-only">Bakım ara</span>
              <input
                ref={search}
                autoFocus
                type="search"
                className="svc-input"
                aria-label="Bakım ara"
                placeholder="Plaka, müşteri veya telefon ara"
                value={query}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== 'ArrowDown') return;
                  e.preventDefault();
                  document.querySelector<HTMLElement>('tr[data-row="0"]')?.focus();
                }}
              />
            </label>
            <Tabs
              label="Bakım sekmeleri"
              value={tab}
              onChange={(t) => setTab(t as Tab)}
              tabs={[
                { id: 'open', label: `Açık${countLabel(activeList.data?.length, activeFull)}` },
                { id: 'history', label: `Geçmiş${countLabel(historyList.data?.length, historyFull)}` },
              ]}
            />
            {group && tab === 'open' && (
              <span className="rec-chip">
                {GROUP_TEXT[group].label}
                <button type="button" className="icon-btn icon-btn-small" aria-label={`${GROUP_TEXT[group].label} süzgecini kaldır`} onClick={() => setGroup(null)}>
                  ×
                </button>
              </span>
            )}
            {list.isFetching && (
              <span className="rec-loading" role="status">
                Yükleniyor…
              </span>
            )}
          </div>
        )}
        <section className="card rec-card">{content}</section>
        {footer && (
          <p className="rec-foot" role="status">
            {footer}
          </p>
        )}
      </div>
      {selected && !form && (
        <PeriodDetails
          id={selected}
          access={access}
          writable={writable}
          starting={start?.step === 'checking'}
          closedNotice={closedNotice}
          actions={actions}
          onClose={() => setSelected(null)}
        />
      )}
      {form?.kind === 'create' && (
        <CreatePeriodForm
          onCreated={(p) => {
            toast('Bakım kaydedildi.');
            setForm(null);
            setTab('open');
            setGroup(null);
            setSelected(p.publicId);
            refreshAll();
          }}
          onOpenPeriod={(id) => {
            setForm(null);
            setTab('open');
            setSelected(id);
          }}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'edit' && (
        <EditDueForm
          period={form.period}
          onSaved={(p) => {
            toast(`Bakım güncellendi: ${formatPlate(p.vehicle.plateNumber)} · ${dotted(p.nextMaintenanceDate)}`);
            setForm(null);
            refreshAll();
          }}
          onClosedElsewhere={closedElsewhere}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'contact' && (
        <ContactForm
          period={form.period}
          onSaved={(p) => {
            const newest = p.contacts?.[0];
            toast(newest ? `İletişim sonucu kaydedildi: ${OUTCOME_LABELS[newest.outcome]}` : 'İletişim sonucu kaydedildi.');
            setForm(null);
            refreshAll();
          }}
          onClosedElsewhere={closedElsewhere}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'close' && (
        <ClosePeriodForm
          period={form.period}
          onClosed={(r) => {
            toast(`Dönem kapatıldı: ${formatPlate(r.period.vehicle.plateNumber)} · ${REASON_LABELS[r.period.status as keyof typeof REASON_LABELS]}`);
            setForm(null);
            setSelected(r.nextPeriod?.publicId ?? null);
            refreshAll();
          }}
          onClosedElsewhere={closedElsewhere}
          onClose={() => setForm(null)}
        />
      )}
      {start?.step === 'open' && (
        <ConfirmDialog
          title="Bu araç için açık servis var"
          text={`${formatPlate(start.period.vehicle.plateNumber)} için açık servis var: ${start.service.serviceType ?? 'Servis'}. Yeni servis başlatılamaz; mevcut servise devam edin.`}
          confirmLabel="Servise Devam Et"
          onConfirm={() => navigate({ screen: 'services', selectedId: start.service.publicId })}
          onCancel={() => setStart(null)}
        />
      )}
      {start?.step === 'ask' && (
        <ConfirmDialog
          title="Aktif bakım var"
          text="Bu araçta açık bir bakım takibi var. Bu servisi bakıma bağla?"
          note={`${formatPlate(start.period.vehicle.plateNumber)} · Sonraki bakım ${dotted(start.period.nextMaintenanceDate)} · ${statusBadge(start.period).label}`}
          confirmLabel="Bağla"
          middle={{ label: 'Bağımsız servis', onClick: () => setStart({ ...start, step: 'form', linked: false }) }}
          onConfirm={() => setStart({ ...start, step: 'form', linked: true })}
          onCancel={() => setStart(null)}
        />
      )}
      {start?.step === 'form' && files !== null && (
        <StartServiceFlow
          vehicle={start.vehicle}
          link={start.linked ? { period: { publicId: start.period.publicId, label: `${formatPlate(start.period.vehicle.plateNumber)} · Sonraki bakım ${dotted(start.period.nextMaintenanceDate)}` } } : undefined}
          onStarted={() => refreshAll()}
          onOpenService={(id) => navigate({ screen: 'services', selectedId: id })}
          onClose={() => setStart(null)}
        />
      )}
    </div>
  );
}

