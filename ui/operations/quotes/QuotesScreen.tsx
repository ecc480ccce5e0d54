import '../services/services.css';
import './quotes.css';
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { formatPlate } from '../../foundation/format/plate';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Icon } from '../../foundation/ui/Icon';
import { Tabs } from '../../foundation/ui/Tabs';
import { useToast } from '../../foundation/ui/Toasts';
import type { Vehicle } from '../../records/vehicles/api';
import { StartServiceFlow } from '../services/StartServiceFlow';
import type { Quote, QuoteWriteAnswer } from './api';
import { QuoteForm, type QuoteFormMode } from './QuoteForm';
import { QuoteKpis } from './QuoteKpis';
import { QuotePanel } from './QuotePanel';
import { useQuoteClients, useQuoteList } from './queries';
import {
  DEFAULT_PERIOD,
  DEFAULT_SORT,
  footerText,
  FULL_QUOTE_ACCESS,
  inPeriod,
  kpisOf,
  nextSort,
  PERIODS,
  quoteAccess,
  quoteView,
  ROW_CAP,
  sortViews,
  tabOf,
  TABS,
  type PeriodDays,
  type Sort,
  type Tab,
} from './quoteRules';
import { NARROW_COLUMNS, QuoteTable, WIDE_COLUMNS, type QuoteTableHandle } from './QuoteTable';
import { useQuoteDocuments } from './useQuoteDocuments';
import { useStartFromQuote } from './useStartFromQuote';

const SEARCH_DELAY_MS = 250;

type Form = { kind: 'quote'; mode: QuoteFormMode } | { kind: 'start'; quote: Quote; vehicle: Vehicle } | null;

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

const searchField = () => document.querySelector<HTMLInputElement>('.sidebar-search input[type="search"]');

const EMPTY_TAB: Record<Tab, [string, string]> = {
  waiting: ['Bekleyen teklif yok.', 'Yeni bir teklif oluşturarak başlayın.'],
  approved: ['Onaylanan teklif yok.', 'Onaylanan teklifler burada listelenir.'],
  rejected: ['Reddedilen teklif yok.', 'Reddedilen teklifler burada listelenir.'],
  all: ['Henüz teklif yok.', 'Yeni bir teklif oluşturarak başlayın.'],
};

export default function QuotesScreen() {
  const { files } = useServices();
  const c = useQuoteClients();
  const { model, setQuery, navigate } = useShell();
  const me = useMe();
  const toast = useToast();
  const queryClient = useQueryClient();
  // The sample workshop is shown through its owner's eyes.
  const access = c.demo ? FULL_QUOTE_ACCESS : quoteAccess(me.data?.membership);
  const [period, setPeriod] = useState<PeriodDays>(DEFAULT_PERIOD);
  const [tab, setTab] = useState<Tab>(model.selectedId ? 'all' : 'waiting');
  const [sort, setSort] = useState<Sort>(DEFAULT_SORT);
  const [selected, setSelected] = useState<string | null>(model.selectedId);
  const [form, setForm] = useState<Form>(model.open?.form === 'quote-create' ? { kind: 'quote', mode: { kind: 'create' } } : null);
  const starting = useStartFromQuote(({ quote, vehicle }) => setForm({ kind: 'start', quote, vehicle }));
  const table = useRef<QuoteTableHandle>(null);
  const query = model.query.trim();
  const search = useDebounced(query, SEARCH_DELAY_MS);
  const full = useQuoteList({});
  const found = useQuoteList({ search }, search !== '');
  const docs = useQuoteDocuments(null, access.pdf);

  useEffect(() => {
    if (model.selectedId) setSelected(model.selectedId);
  }, [model.selectedId, model.openCounter]);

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

  const now = useMemo(() => new Date(), [full.dataUpdatedAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const inRange = useMemo(() => (full.data ?? []).filter((q) => inPeriod(q.createdAt, period, now)), [full.data, period, now]);
  const source = search !== '' ? found : full;
  const matched = useMemo(() => {
    const rows = (source.data ?? []).filter((q) => inPeriod(q.createdAt, period, now) && (search !== '' || tab === 'all' || tabOf(q.status) === tab));
    return sortViews(rows.map(quoteView), sort);
  }, [source.data, period, now, search, tab, sort]);
  const counts = useMemo(() => kpisOf(inRange), [inRange]);
  const panelOpen = selected !== null || form !== null;
  const columns = panelOpen ? NARROW_COLUMNS : WIDE_COLUMNS;

  const chooseTab = (t: Tab) => {
    setTab(t);
    setQuery('');
  };

  const canCreate = access.create;
  const newButton = canCreate && (
    <button type="button" className="btn btn-primary" onClick={() => setForm({ kind: 'quote', mode: { kind: 'create' } })}>
      <Icon name="plus" /> Yeni Teklif
    </button>
  );

  const afterSave = (quote: QuoteWriteAnswer | null, created: boolean) => {
    setForm(null);
    if (!created) {
      toast(quote ? `Teklif güncellendi: ${quote.quoteNumber}` : 'Teklif güncellendi.');
      return;
    }
    const text = quote ? `Teklif kaydedildi: ${quote.quoteNumber}` : 'Teklif kaydedildi.';
    toast(access.pdf && quote && !c.demo ? { text, action: { label: "PDF'yi Kaydet", onClick: () => docs.savePdf(quote.publicId) } } : text);
    setTab('all');
    setQuery('');
    if (quote) setSelected(quote.publicId);
  };

  const problem = source.error ? problemOf(source.error) : null;
  let content: React.ReactNode;
  if (problem && !source.data) {
    content =
      problem.kind === 'forbidden' ? (
        <EmptyState icon="lock" title="Yetkiniz yok" text="Teklif listesi için işletme yetkisi yok." />
      ) : (
        <EmptyState
          icon="alert"
          title="Teklifler yüklenemedi"
          text={
            problem.kind === 'network' || problem.kind === 'offline'
              ? 'Bağlantınızı kontrol edip yeniden deneyin.'
              : problem.kind === 'http' && problem.status === null && problem.code === undefined && problem.detail === undefined && problem.message === 'İstek geçersiz.'
                ? 'Liste okunamadı. Çok fazla kayıt olabilir; aramayla veya sekmeyle daraltıp yeniden deneyin.'
                : (problem.detail ?? problem.message)
          }
        >
          <button type="button" className="btn btn-secondary" onClick={() => void source.refetch()}>
            Yeniden dene
          </button>
        </EmptyState>
      );
  } else if (source.isPending && search !== '' ? !found.data : !full.data) {
    content = (
      <table className="table svc-table" aria-busy="true">
        <tbody>
          {Array.from({ length: 7 }, (_, i) => (
            <tr key={i} className="svc-placeholder">
              {columns.map((k) => (
                <td key={k}>
                  <span className="svc-bone" />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    );
  } else if (matched.length === 0) {
    const [title, text] = EMPTY_TAB[tab];
    content = query ? (
      <EmptyState icon="search" title="Aramanızla eşleşen teklif yok" text={`“${query}” bütün durumlarda arandı. Plaka, müşteri ya da araç deneyin.`}>
        <button type="button" className="btn btn-secondary" onClick={() => setQuery('')}>
          Aramayı temizle
        </button>
      </EmptyState>
    ) : (
      <EmptyState icon="quote" title={title} text={text}>
        {newButton}
      </EmptyState>
    );
  } else {
    content = (
      <>
        <div className="svc-table-wrap">
          <QuoteTable
            ref={table}
            rows={matched.slice(0, ROW_CAP)}
            columns={columns}
            sort={sort}
            stale={source.isFetching && source.isPlaceholderData}
            selectedId={selected}
            onSort={(k) => setSort((s) => nextSort(s, k))}
            onOpen={(id) => !form && setSelected(id)}
          />
        </div>
        <p className="svc-muted quote-footer">{footerText(matched.length)}</p>
      </>
    );
  }

  const tabs = TABS.map((t) => ({ id: t.id, label: t.id === 'all' ? t.label : `${t.label} (${counts[t.id].count})` }));

  return (
    <div className={`screen svc-screen ${panelOpen ? 'has-panel' : ''}`}>
      <ScreenHeader title="Teklifler" subtitle="Hazırladığınız teklifler, onay durumları ve tutarları">
        {newButton}
      </ScreenHeader>
      <div className="screen-body">
        {c.demo && (
          <div className="demo-ribbon" role="note">
            <strong>Demo veri</strong> · Örnek teklifler gösteriliyor; hiçbir istek gönderilmez.
          </div>
        )}
        <div className="svc-bar">
          <Tabs tabs={tabs} value={tab} onChange={chooseTab} label="Teklif durumu" className="svc-tabs" tabClassName="svc-tab" />
          <label className="quote-period">
            <span>Dönem</span>
            <select value={period} onChange={(e) => setPeriod(Number(e.target.value) as PeriodDays)}>
              {PERIODS.map((p) => (
                <option key={p.days} value={p.days}>
                  {p.label}
                </option>
              ))}
            </select>
          </label>
        </div>
        {!panelOpen && !problem && full.data && <QuoteKpis k={counts} onTab={chooseTab} />}
        {starting.problem && (
          <p className="form-error" role="alert">
            {starting.problem}
          </p>
        )}
        <section className="card svc-card">{content}</section>
      </div>
      {selected !== null && form === null && (
        <QuotePanel
          id={selected}
          access={access}
          canWrite={true}
          files={files !== null}
          onEdit={(q) => setForm({ kind: 'quote', mode: { kind: 'edit', quote: q } })}
          onDuplicate={(q) => setForm({ kind: 'quote', mode: { kind: 'duplicate', quote: q } })}
          onStart={starting.start}
          onGoService={(id) => navigate({ screen: 'services', selectedId: id })}
          onDeleted={() => {
            setSelected(null);
            searchField()?.focus();
          }}
          onClose={() => setSelected(null)}
        />
      )}
      {form?.kind === 'quote' && <QuoteForm mode={form.mode} onSaved={afterSave} onClose={() => setForm(null)} />}
      {form?.kind === 'start' && (
        <StartServiceFlow
          vehicle={form.vehicle}
          link={{ quote: { publicId: form.quote.publicId, label: form.quote.quoteNumber } }}
          // The start is not one of the screen's own writes: the quote, now linked to the new
          // service, and the list are read again so the panel shows the way to it.
          onStarted={() => void queryClient.invalidateQueries()}
          onOpenService={(id) => navigate({ screen: 'services', selectedId: id })}
          onClose={() => setForm(null)}
        />
      )}
    </div>
  );
}

export function quoteTitle(q: Quote): string {
  const plate = q.vehiclePlateSnapshot ? formatPlate(q.vehiclePlateSnapshot) : null;
  return [q.quoteNumber, plate, q.customerNameSnapshot?.trim() || null].filter(Boolean).join(' · ');
}
