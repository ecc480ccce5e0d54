import './home.css';
import { useQueryClient, type UseQueryResult } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { useMe } from '../../foundation/app/hooks';
import { formatTime } from '../../foundation/format/dates';
import { formatCents } from '../../foundation/format/money';
import { useOpenForm } from '../../foundation/shell/forms';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { Icon } from '../../foundation/ui/Icon';
import { useToast } from '../../foundation/ui/Toasts';
import { useRecordClients } from '../../records/customers/clients';
import { maintenanceAccess } from '../../records/maintenance/access';
import { CreatePeriodForm } from '../../records/maintenance/CreatePeriodForm';
import { usePeriodList } from '../../records/maintenance/queries';
import { dueGroup } from '../../records/maintenance/rules';
import { formatPlate } from '../../foundation/format/plate';
import { QuoteForm, type QuoteFormMode } from '../quotes/QuoteForm';
import { QuotePanel } from '../quotes/QuotePanel';
import { useStartFromQuote, type QuoteStart } from '../quotes/useStartFromQuote';
import { FULL_QUOTE_ACCESS, quoteAccess } from '../quotes/quoteRules';
import { NO_ACCESS, serviceAccess, type ServiceAccess } from '../services/access';
import { StartServiceFlow } from '../services/StartServiceFlow';
import { useShopFeatures, partJobsState } from '../services/queries';
import { HomePayment } from './HomePayment';
import { HomeServicePanel } from './HomeServicePanel';
import { payableServices, quickActions, QUICK_LABELS, toPayableRow, type Payable, type QuickAction } from './homeRules';
import { PaymentPick } from '../service-payments/PaymentPick';
import { OpenServicesCard } from './OpenServicesCard';
import { OutstandingCard } from './OutstandingCard';
import { QuotesCard } from './QuotesCard';
import { useHomeReads } from './queries';

const SEARCH_DELAY_MS = 350;

type Form = { kind: 'start'; from?: QuoteStart } | { kind: 'quote'; mode: QuoteFormMode } | { kind: 'reminder'; vehiclePublicId: string; plate?: string } | { kind: 'pick' } | { kind: 'pay'; servicePublicId: string } | null;
type Panel = { kind: 'service' | 'quote'; id: string } | null;

// The sample workshop is shown through its owner's eyes.
const FULL_SERVICE_ACCESS: ServiceAccess = Object.fromEntries(Object.keys(NO_ACCESS).map((k) => [k, true])) as unknown as ServiceAccess;

const failedOffline = (r: UseQueryResult<unknown>) => r.isError && r.data !== undefined && problemOf(r.error).kind === 'offline';

export default function HomeScreen() {
  const { apiWrite, files } = useServices();
  const { demo } = useRecordClients();
  const { model, navigate } = useShell();
  const openForm = useOpenForm();
  const queryClient = useQueryClient();
  const toast = useToast();
  const me = useMe();
  const membership = me.data?.membership;
  const owner = demo || membership?.role === 'OWNER';
  const finance = owner || (membership?.permissions.includes('FINANCIAL_SUMMARY_VIEW') ?? false);
  const writes = demo || apiWrite !== null;
  const access = demo ? null : serviceAccess(membership);
  const canStart = writes && files !== null && (demo || access?.start === true);
  // A debt row opens the payment form only for a user who may take payments.
  const payWrites = writes && (demo || access?.payments === true);
  const mAccess = demo ? { list: true } : maintenanceAccess(membership);
  const features = useShopFeatures(!demo);
  const partJobs = partJobsState(features).on;

  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  useEffect(() => {
    const t = setTimeout(() => setSearch(typed.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [typed]);

  const reads = useHomeReads(search, partJobs, finance);
  const periods = usePeriodList('active', mAccess.list);
  const openedAt = useRef(Date.now());
  const [form, setForm] = useState<Form>(null);
  const [panel, setPanel] = useState<Panel>(null);
  const [askVehicle, setAskVehicle] = useState<{ publicId: string; name: string } | null>(null);
  const serviceRights = demo ? FULL_SERVICE_ACCESS : (access ?? NO_ACCESS);
  const quoteRights = demo ? FULL_QUOTE_ACCESS : quoteAccess(membership);
  const [menu, setMenu] = useState(false);
  // The quote panel's actions open the quote's own forms here, over home, as on the Quotes screen.
  const starting = useStartFromQuote((from) => showForm({ kind: 'start', from }));

  // A form asked for from another screen opens here.
  const request = model.open?.home ?? null;
  const counter = model.openCounter;
  useEffect(() => {
    if (!request) return;
    if (request.kind === 'start') setForm({ kind: 'start' });
    else if (request.kind === 'reminder') setForm({ kind: 'reminder', vehiclePublicId: request.vehiclePublicId, plate: request.plate });
    else if (request.kind === 'vehicle') openForm?.('vehicle', { plate: request.plate }, () => refreshAll());
    else if (request.kind === 'customer') openForm?.('customer', {}, () => refreshAll());
    else if (request.kind === 'quote') openForm?.('quote', { customerPublicId: request.customerPublicId, vehiclePublicId: request.vehiclePublicId }, () => refreshAll());
    // Each request is acted on once; the counter tells a repeated request from the same one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [counter]);

  const refreshAll = () => void queryClient.invalidateQueries();
  const all = [reads.counts, reads.open, reads.owed, reads.waiting, ...(finance ? [reads.report] : []), ...(mAccess.list ? [periods] : [])] as UseQueryResult<unknown>[];
  const anyData = all.some((r) => r.data !== undefined);
  const fetching = all.some((r) => r.isFetching);
  const newest = Math.max(...all.map((r) => r.dataUpdatedAt));
  const offline = all.some(failedOffline);
  const lastText = demo ? formatTime(new Date(openedAt.current).toISOString()) : newest > 0 ? formatTime(new Date(newest).toISOString()) : null;

  const windowDays = demo ? 14 : 30;
  const late = (periods.data ?? []).filter((p) => dueGroup(p) === 'late').length;
  const soon = (periods.data ?? []).filter((p) => dueGroup(p) === 'soon').length;

  const actions = quickActions(demo ? { formerStaffRole: null, id: 'demo', isMainOwner: true, permissions: [], quoteAccess: { delete: true, ownScope: false, serviceLink: true, share: true }, role: 'OWNER', status: 'ACTIVE' } : membership, {
    writes: writes && openForm !== null,
    stockWrites: demo || (apiWrite !== null && (owner || (membership?.permissions.includes('STOCK_MANAGE') ?? false))),
  });
  // A form hides the panels; the service's own forms open over its panel instead.
  const showForm = (f: Form) => {
    setPanel(null);
    setForm(f);
  };
  const payable = (): Payable[] =>
    payableServices(
      (reads.open.data?.items ?? []).map((s) => ({
        id: s.publicId,
        plate: s.recordKind === 'PART_JOB' ? (s.partType ?? '—') : formatPlate(s.vehicle?.plateNumber),
        customer: s.recordKind === 'PART_JOB' ? (s.customer?.displayName ?? '') : (s.vehicle?.customer?.fullName ?? ''),
        title: s.title,
        number: s.serviceNumber,
        remaining: s.remainingAmountCents ?? Math.max(0, (s.totalPriceCents ?? 0) - (s.paidAmountCents ?? 0)),
      })),
      (reads.owed.data?.items ?? []).map((o) => ({
        id: o.servicePublicId,
        plate: o.recordKind === 'PART_JOB' ? (o.partType ?? '—') : formatPlate(o.vehicle?.plateNumber),
        customer: o.customer ? o.customer.fullName || o.customer.displayName || '' : '',
        title: o.title ?? '',
        number: null,
        remaining: o.remainingAmountCents,
      })),
    );
  const addVehicle = (request: { customer?: { publicId: string; name: string } }) =>
    openForm?.('vehicle', request, (v) => {
      toast(`Araç kaydedildi: ${formatPlate(v.plate)}`);
      refreshAll();
      navigate({ screen: 'vehicles', selectedId: v.publicId, query: formatPlate(v.plate) });
    });
  const runAction = (a: QuickAction) => {
    setMenu(false);
    if (a === 'vehicle') addVehicle({});
    if (a === 'customer')
      openForm?.('customer', {}, (c) => {
        toast(`Müşteri kaydedildi: ${c.name}`);
        refreshAll();
        setAskVehicle(c);
      });
    if (a === 'quote')
      openForm?.('quote', {}, (q) => {
        toast(q.number ? `Teklif kaydedildi: ${q.number}` : 'Teklif kaydedildi.');
        refreshAll();
      });
    if (a === 'payment') showForm({ kind: 'pick' });
    if (a === 'expense') navigate({ screen: 'finance', open: { form: 'expense-create' } });
    if (a === 'stock') navigate(demo ? { screen: 'stock' } : { screen: 'stock', open: { form: 'stock-receipt' } });
  };

  const indicator = (label: string, read: UseQueryResult<unknown>, value: React.ReactNode, onOpen: () => void, key: string) => (
    <div className="home-indicator" key={key}>
      {read.isError && read.data === undefined ? (
        <>
          <span className="home-indicator-label">{label}</span>
          <strong title={problemOf(read.error).message}>Okunamadı</strong>
          <button type="button" className="link-btn" onClick={() => void read.refetch()}>
            Yeniden dene
          </button>
        </>
      ) : (
        <button type="button" className="home-indicator-btn" onClick={onOpen}>
          <span className="home-indicator-label">{label}</span>
          <strong>{read.data === undefined ? '…' : value}</strong>
        </button>
      )}
    </div>
  );

  return (
    <div className="screen home-screen">
      <ScreenHeader title="Ana Sayfa" subtitle={!anyData && !demo ? 'Yükleniyor…' : fetching && anyData ? 'Yenileniyor…' : lastText ? `Son güncelleme ${lastText}` : undefined}>
        <button type="button" className="btn btn-secondary" onClick={refreshAll}>
          Yenile
        </button>
        {actions.length > 0 && (
          <div className="home-menu">
            <button type="button" className="btn btn-secondary" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
              Hızlı işlem
            </button>
            {menu && (
              <ul className="home-menu-list" role="menu" aria-label="Hızlı işlem" onKeyDown={(e) => e.key === 'Escape' && setMenu(false)}>
                {actions.map((a) => (
                  <li key={a} role="none">
                    <button type="button" role="menuitem" onClick={() => runAction(a)}>
                      {QUICK_LABELS[a]}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
        {canStart && (
          <button type="button" className="btn btn-primary" onClick={() => showForm({ kind: 'start' })}>
            Servis Başlat
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        {demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Gösterilen kayıtlar örnektir; hiçbir istek gönderilmez.
          </div>
        )}
        {offline && (
          <div className="notice-band" role="status">
            <Icon name="info" />
            <p>Çevrimdışı. Aşağıdaki veriler {lastText}'de alındı. Bağlantı gelince Yeniden dene ile güncelleyin.</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={refreshAll}>
              Yeniden dene
            </button>
          </div>
        )}
        {starting.problem && (
          <p className="form-error" role="alert">
            {starting.problem}
          </p>
        )}
        <div className="home-indicators">
          {indicator('Servisteki araç', reads.counts, reads.counts.data?.activeServiceCount, () => navigate({ screen: 'services', open: { filter: 'open' } }), 'open')}
          {mAccess.list &&
            indicator(
              'Bakım',
              periods,
              <>
                {soon} yaklaşan ({windowDays} gün) · <span className={late > 0 ? 'home-alarm' : ''}>{late} geciken</span>
                {(periods.data?.length ?? 0) >= 200 ? ' · ilk 200 kayda göre' : ''}
              </>,
              () => navigate({ screen: 'maintenance' }),
              'maintenance',
            )}
          {finance && indicator('Bugünkü tahsilat', reads.report, formatCents(reads.report.data?.kpis.collectedTodayCents), () => navigate({ screen: 'finance' }), 'collected')}
        </div>
        <div className="home-grid">
          <OpenServicesCard read={reads.open} search={typed} onSearch={setTyped} onOpen={(id) => {
              if (form) return;
              setPanel({ kind: 'service', id });
            }}
            onStart={canStart ? () => showForm({ kind: 'start' }) : null}
          />
          <OutstandingCard read={reads.owed} receivable={finance ? (reads.report.data?.kpis.outstandingReceivableCents ?? null) : null}
            onOpen={(id) => (payWrites ? showForm({ kind: 'pay', servicePublicId: id }) : navigate({ screen: 'services', selectedId: id }))} onAll={finance ? () => navigate({ screen: 'finance' }) : null} />
          <QuotesCard
            waiting={reads.waiting}
            approved={reads.approved}
            rejected={reads.rejected}
            onOpen={(id) => (writes ? form === null && setPanel({ kind: 'quote', id }) : navigate({ screen: 'quotes', selectedId: id }))}
            onAll={() => navigate({ screen: 'quotes' })}
            onCreate={writes && openForm ? () => runAction('quote') : null}
          />
        </div>
      </div>
      {form === null && panel?.kind === 'service' && (
        <HomeServicePanel
          id={panel.id}
          demo={demo}
          access={serviceRights}
          canWrite={writes}
          onOpenInServices={(id) => navigate({ screen: 'services', selectedId: id })}
          onChanged={refreshAll}
          onClose={() => setPanel(null)}
        />
      )}
      {form === null && panel?.kind === 'quote' && (
        <QuotePanel
          key={panel.id}
          id={panel.id}
          access={quoteRights}
          canWrite={writes}
          files={files !== null}
          onEdit={(q) => showForm({ kind: 'quote', mode: { kind: 'edit', quote: q } })}
          onDuplicate={(q) => showForm({ kind: 'quote', mode: { kind: 'duplicate', quote: q } })}
          onStart={starting.start}
          onGoService={(id) => setPanel({ kind: 'service', id })}
          onDeleted={() => {
            setPanel(null);
            refreshAll();
          }}
          onClose={() => setPanel(null)}
        />
      )}
      {askVehicle && (
        <ConfirmDialog
          title="Müşteri kaydedildi"
          text="Bu müşteriye araç eklemek ister misiniz?"
          cancelLabel="Hayır"
          confirmLabel="Evet"
          confirmTone="primary"
          onCancel={() => setAskVehicle(null)}
          onConfirm={() => {
            const customer = askVehicle;
            setAskVehicle(null);
            addVehicle({ customer });
          }}
        />
      )}
      {form?.kind === 'pick' && <PaymentPick rows={payable().map(toPayableRow)} onPick={(id) => setForm({ kind: 'pay', servicePublicId: id })} onClose={() => setForm(null)} />}
      {form?.kind === 'pay' && (
        <HomePayment
          id={form.servicePublicId}
          demo={demo}
          onClose={() => {
            setForm(null);
            refreshAll();
          }}
        />
      )}
      {form?.kind === 'quote' && (
        <QuoteForm
          mode={form.mode}
          onSaved={(quote, created) => {
            setForm(null);
            toast(quote ? `Teklif ${created ? 'kaydedildi' : 'güncellendi'}: ${quote.quoteNumber}` : created ? 'Teklif kaydedildi.' : 'Teklif güncellendi.');
            refreshAll();
          }}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'start' && (
        <StartServiceFlow
          vehicle={form.from?.vehicle}
          link={form.from ? { quote: { publicId: form.from.quote.publicId, label: form.from.quote.quoteNumber } } : undefined}
          onStarted={() => refreshAll()}
          onOpenService={(id) => navigate({ screen: 'services', selectedId: id })}
          onClose={() => setForm(null)}
        />
      )}
      {form?.kind === 'reminder' && (
        <CreatePeriodForm
          preset={{ vehiclePublicId: form.vehiclePublicId, plate: form.plate }}
          onCreated={(p) => {
            toast(`Hatırlatma eklendi: ${formatPlate(p.vehicle.plateNumber)}`);
            setForm(null);
            refreshAll();
          }}
          onClose={() => setForm(null)}
        />
      )}
    </div>
  );
}
