import './finance.css';
import { useCallback, useEffect, useState } from 'react';
import { hasPermission } from '../../foundation/api/me';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { istanbulDay } from '../../foundation/format/dates';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { Tabs } from '../../foundation/ui/Tabs';
import { useRecordClients } from '../../records/customers/clients';
import { money } from '../../records/customers/accountRules';
import type { Period } from './api';
import { ActivityTab } from './ActivityTab';
import { ExpenseForm } from './ExpenseForm';
import { ExpensesTab } from './ExpensesTab';
import { LedgerTab } from './LedgerTab';
import { ReceivablesTab } from './ReceivablesTab';
import { customerCount, receivable } from './rules';
import { useLedger, useReceivables, useSeries } from './queries';
import { SummaryTab } from './SummaryTab';

type Tab = 'receivables' | 'payments' | 'expenses' | 'history' | 'ledger' | 'summary';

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
  const [forbidden, setForbidden] = useState(false);
  const [form, setForm] = useState(false);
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
  const [tab, setTab] = useState<Tab>('receivables');
  const [period, setPeriod] = useState<Period>('THIS_MONTH');
  const [form, setForm] = useState(false);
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
          <button type="button" className="btn btn-primary" onClick={() => setTab('receivables')}>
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
        {tab === 'receivables' && <ReceivablesTab query={receivables} rows={rows} total={total} onOpen={(id) => navigate({ screen: 'services', selectedId: id })} />}
        {tab === 'payments' && <ActivityTab period={period} onPeriod={setPeriod} search={model.query} kind="PAYMENT" onOpen={(id) => navigate({ screen: 'services', selectedId: id })} />}
        {tab === 'history' && <ActivityTab period={period} onPeriod={setPeriod} search={model.query} onOpen={(id) => navigate({ screen: 'services', selectedId: id })} />}
        {tab === 'expenses' && <ExpensesTab period={period} onPeriod={setPeriod} search={model.query} canWrite onAdd={() => setForm(true)} />}
        {tab === 'ledger' && <LedgerTab commercial={access.commercial} search={model.query} onOpen={(plate) => navigate({ screen: 'services', query: plate })} />}
        {tab === 'summary' && <SummaryTab commercial={access.commercial} rows={allLoaded ? rows : null} />}
      </div>
      {form && <ExpenseForm basicOnly={false} editing={null} onClose={() => setForm(false)} />}
    </div>
  );
}
