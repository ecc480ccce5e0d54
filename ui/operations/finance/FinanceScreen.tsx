import './finance.css';
import { useCallback, useEffect, useRef, useState } from 'react';
import { hasPermission } from '../../foundation/api/me';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { istanbulDay } from '../../foundation/format/dates';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { Tabs } from '../../foundation/ui/Tabs';
import { useToast } from '../../foundation/ui/Toasts';
import type { OpenRequest } from '../../foundation/shell/screenModel';
import { useRecordClients } from '../../records/customers/clients';
import { money } from '../../records/customers/accountRules';
import { getService, type Service } from '../services/api';
import { PaymentForm } from '../service-payments/PaymentForm';
import { PaymentPick } from '../service-payments/PaymentPick';
import type { Period } from './api';
import { FinanceProblem } from './FinanceProblem';
import { ReceivableDetail } from './ReceivableDetail';
import { ActivityTab } from './ActivityTab';
import { ExpenseForm } from './ExpenseForm';
import { ExpensesTab } from './ExpensesTab';
import { LedgerTab } from './LedgerTab';
import { ReceivablesTab } from './ReceivablesTab';
import { customerCount, receivable, type Receivable } from './rules';
import { useLedger, useReceivables, useSeries } from './queries';
import { SummaryTab } from './SummaryTab';

type Tab = 'receivables' | 'payments' | 'expenses' | 'history' | 'ledger' | 'summary';

// Other screens name the tab they want; the vehicle ledger is asked for as "vehicles".
const ARRIVAL_TABS: Record<string, Tab> = {
  receivables: 'receivables',
  payments: 'payments',
  expenses: 'expenses',
  history: 'history',
  ledger: 'ledger',
  vehicles: 'ledger',
  summary: 'summary',
};

/** Where a navigation to this screen asks it to start. */
export function arrival(open: OpenRequest | null): { tab: Tab | null; expenseId: string | null; form: 'expense' | 'pick' | null } {
  const tab = open?.finance ? (ARRIVAL_TABS[open.finance.tab] ?? null) : null;
  return {
    tab,
    expenseId: tab === 'expenses' ? (open?.finance?.expenseId ?? null) : null,
    form: open?.form === 'expense-create' ? 'expense' : open?.form === 'payment-pick' ? 'pick' : null,
  };
}

export interface FinanceAccess {
  view: boolean;
  pay: boolean;
  commercial: boolean;
  upload: boolean;
  basicExpense: boolean;
}

export default function FinanceScreen() {
  const { demo } = useRecordClients();
  const me = useMe();
  const m = me.data?.membership;
  const can = (w: string) => demo || hasPermission(m, w, { strictStatus: true, ownerSuffices: true });
  const access: FinanceAccess = {
    view: can('FINANCIAL_SUMMARY_VIEW'),
    pay: can('SERVICE_PAYMENT_MANAGE'),
    commercial: can('SERVICE_COMMERCIAL_MANAGE'),
    upload: can('SERVICE_ATTACHMENT_UPLOAD'),
    basicExpense: can('BASIC_EXPENSE_CREATE') || can('FINANCIAL_SUMMARY_VIEW'),
  };
  const { model } = useShell();
  const [forbidden, setForbidden] = useState(false);
  const [form, setForm] = useState(() => arrival(model.open).form === 'expense');
  const closeScreen = useCallback(() => setForbidden(true), []);

  if (!demo && me.isPending) return <p className="muted">Yükleniyor…</p>;
  if (!access.view || forbidden) {
    return (
      <div className="screen">
        <ScreenHeader title="Finans" />
        <div className="state-block" role="note">
          <h3>Finans bu rolde kapalı</h3>
          <p>{access.basicExpense ? 'Tahsilat ve alacak bilgileri için yöneticinizle iletişime geçin. Temel gider ekleyebilirsiniz.' : 'Tahsilat, alacak ve gider işlemleri için yöneticinizle iletişime geçin.'}</p>
          {access.basicExpense && (
            <button type="button" className="btn btn-primary" onClick={() => setForm(true)}>
              Gider Ekle
            </button>
          )}
        </div>
        {form && <ExpenseForm basicOnly editing={null} onClose={() => setForm(false)} />}
      </div>
    );
  }
  return <FinanceBody access={access} onForbidden={closeScreen} />;
}

function FinanceBody({ access, onForbidden }: { access: FinanceAccess; onForbidden: () => void }) {
  const { model, navigate } = useShell();
  const { get } = useRecordClients();
  const toast = useToast();
  const first = arrival(model.open);
  const [tab, setTabState] = useState<Tab>(first.tab ?? 'receivables');
  const [expenseId, setExpenseId] = useState<string | null>(first.expenseId);
  const [period, setPeriod] = useState<Period>('THIS_MONTH');
  const [form, setForm] = useState(first.form === 'expense');
  const [picking, setPicking] = useState(first.form === 'pick' && access.pay);
  const [detail, setDetail] = useState<Receivable | null>(null);
  const [paying, setPaying] = useState<Service | null>(null);
  // A detail panel belongs to its tab.
  const setTab = (t: Tab) => {
    setTabState(t);
    setDetail(null);
  };
  // A navigation to this screen while it is shown brings its own start.
  const opened = useRef(model.openCounter);
  useEffect(() => {
    if (opened.current === model.openCounter) return;
    opened.current = model.openCounter;
    const next = arrival(model.open);
    if (next.tab) {
      setTabState(next.tab);
      setDetail(null);
    }
    setExpenseId(next.expenseId);
    if (next.form === 'expense') setForm(true);
    if (next.form === 'pick' && access.pay) setPicking(true);
  }, [model.openCounter, model.open, access.pay]);
  const pay = async (id: string) => {
    setPicking(false);
    try {
      setPaying(await getService(get, id));
    } catch (e) {
      toast({ text: problemOf(e).message, tone: 'bad' });
    }
  };
  const year = Number(istanbulDay(new Date()).slice(0, 4));
  const month = istanbulDay(new Date()).slice(0, 7);
  const series = useSeries(year);
  const receivables = useReceivables();
  const ledger = useLedger('THIS_MONTH', access.commercial);
  const rows = (receivables.data?.pages ?? []).flatMap((p) => p.items.map((r) => receivable(r, new Date())));
  const total = receivables.data?.pages[0]?.pagination.total ?? 0;
  const allLoaded = receivables.data !== undefined && !receivables.hasNextPage;
  const pending = rows.reduce((s, r) => s + r.remaining, 0);
  const thisMonth = series.data?.months.find((x) => x.month === month);
  const refused = [series, receivables, ledger].some((q) => q.isError && problemOf(q.error).kind === 'forbidden');
  useEffect(() => {
    if (refused) onForbidden();
  }, [refused, onForbidden]);

  const tile = (label: string, value: string | null, to: Tab, failed: boolean, retry: () => void, extra?: string) => (
    <div className="fin-tile">
      <button type="button" className="link-btn fin-tile-label" onClick={() => setTab(to)}>
        {label}
      </button>
      {failed ? (
        <span className="fin-tile-failed">
          Okunamadı{' '}
          <button type="button" className="link-btn" onClick={retry}>
            Yeniden dene
          </button>
        </span>
      ) : (
        <strong>{value ?? '…'}</strong>
      )}
      {extra && <span className="muted">{extra}</span>}
    </div>
  );
  const profit = ledger.data?.totals.profitCents;
  const TABS: { id: Tab; label: string }[] = [
    { id: 'receivables', label: `Bekleyen Ödemeler${receivables.data ? ` ${total}` : ''}` },
    { id: 'payments', label: 'Tahsilatlar' },
    { id: 'expenses', label: 'Giderler' },
    { id: 'history', label: 'İşlem Geçmişi' },
    { id: 'ledger', label: 'Cari Görünüm' },
    { id: 'summary', label: 'Finansal Özet' },
  ];
  return (
    <div className="screen fin-screen">
      <ScreenHeader title="Finans">
        <button type="button" className="btn btn-secondary" onClick={() => setForm(true)}>
          Gider Ekle
        </button>
        {access.pay && (
          <button type="button" className="btn btn-primary" onClick={() => setPicking(true)}>
            Tahsilat Ekle
          </button>
        )}
      </ScreenHeader>
      <div className="screen-body">
        <div className="fin-tiles">
          {tile('Bu ay tahsilat', thisMonth ? money(thisMonth.collectedCents) : null, 'payments', series.isError, () => void series.refetch())}
          {tile('Bekleyen tahsilat', receivables.data ? money(pending) : null, 'receivables', receivables.isError, () => void receivables.refetch(), allLoaded ? ` ${customerCount(rows)} müşteri` : undefined)}
          {tile('Bu ay gider', thisMonth ? money(thisMonth.basicExpenseCents + thisMonth.equipmentExpenseCents) : null, 'expenses', series.isError, () => void series.refetch())}
          {access.commercial
            ? tile(
                'Bu ay kâr',
                ledger.data ? (profit === null || profit === undefined ? '—' : money(profit)) : null,
                'ledger',
                ledger.isError,
                () => void ledger.refetch(),
                ledger.data && ledger.data.totals.missingCostCount > 0 ? ` maliyeti eksik: ${ledger.data.totals.missingCostCount}` : undefined,
              )
            : tile('Bu ay kâr', 'Yalnız yetkili roller', 'ledger', false, () => undefined)}
        </div>
        <Tabs tabs={TABS} value={tab} onChange={(id) => setTab(id as Tab)} label="Finans sekmeleri" className="tabs" />
        {tab === 'receivables' && <ReceivablesTab query={receivables} rows={rows} total={total} selectedId={detail?.id ?? null} onOpen={setDetail} />}
        {tab === 'payments' && <ActivityTab period={period} onPeriod={setPeriod} search={model.query} kind="PAYMENT" onOpen={(id) => navigate({ screen: 'services', selectedId: id })} />}
        {tab === 'history' && <ActivityTab period={period} onPeriod={setPeriod} search={model.query} onOpen={(id) => navigate({ screen: 'services', selectedId: id })} />}
        {tab === 'expenses' && <ExpensesTab key={model.openCounter} period={period} onPeriod={setPeriod} search={model.query} canWrite initialOpen={expenseId} onAdd={() => setForm(true)} />}
        {tab === 'ledger' && <LedgerTab commercial={access.commercial} search={model.query} onOpen={(plate) => navigate({ screen: 'services', query: plate })} />}
        {tab === 'summary' && <SummaryTab commercial={access.commercial} rows={allLoaded ? rows : null} />}
      </div>
      {detail && tab === 'receivables' && (
        <ReceivableDetail
          row={detail}
          canPay={access.pay}
          commercial={access.commercial}
          onPay={() => void pay(detail.id)}
          onOpenService={() => navigate({ screen: 'services', selectedId: detail.id })}
          onClose={() => setDetail(null)}
        />
      )}
      {picking && (
        <PaymentPick
          rows={receivables.data ? receivables.data.pages.flatMap((p) => p.items) : receivables.isError ? [] : null}
          problem={receivables.isError && !receivables.data ? <FinanceProblem noun="Bekleyen ödemeler" error={receivables.error} onRetry={() => void receivables.refetch()} /> : undefined}
          notes={[...(receivables.hasNextPage ? ['Yalnız yüklenen bekleyen ödemeler listelenir.'] : []), 'Açık bir servisin tahsilatı Servisler sayfasından alınır.']}
          onPick={(id) => void pay(id)}
          onClose={() => setPicking(false)}
        />
      )}
      {paying && <PaymentForm record={paying} onClose={() => setPaying(null)} />}
      {form && <ExpenseForm basicOnly={false} editing={null} onClose={() => setForm(false)} />}
    </div>
  );
}
