import { useMutation } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { formatDayTime, formatTime } from '../../foundation/format/dates';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { useShell } from '../../foundation/shell/ShellContext';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import type { DailyReport } from './api';
import { DistributionCard } from './DistributionCard';
import { describeEvent, eventTarget, EQUIPMENT_SUBCATEGORIES, EXPENSE_CATEGORIES, FILTERS, groupOf, PAYMENT_LABELS, type EventFilter, type ReportEvent } from './events';
import { PeriodPicker } from './PeriodPicker';
import { dayTitle, istanbulDayOf, periodWord, switchType, type PeriodType, type Selection } from './periodRules';
import { useDailyReport, useReportsClient } from './queries';

const TYPES: [PeriodType, string, string, string][] = [
  ['DAY', 'Gün', 'gün', 'Bugün'],
  ['WEEK', 'Hafta', 'hafta', 'Bu hafta'],
  ['MONTH', 'Ay', 'ay', 'Bu ay'],
  ['YEAR', 'Yıl', 'yıl', 'Bu yıl'],
];
const ACTIVITY = { CARRIED_OPEN: 'Devam Eden', COMPLETED: 'Tamamlanan', STARTED_OPEN: 'Yeni Başlayan' } as const;
const REVENUE = { LABOR: 'İşçilik', PARTS: 'Parça', VAT: 'KDV', UNCLASSIFIED: 'Sınıflandırılmamış' } as const;
const EVENT_EMPTY: Record<EventFilter, string> = {
  all: 'henüz kayıtlı bir işlem yok.',
  customer: 'henüz müşteri veya araç bağlantısı yok.',
  expense: 'henüz gider eklenmedi.',
  payment: 'henüz tahsilat yapılmadı.',
  quote: 'henüz teklif oluşturulmadı.',
  service: 'henüz servis hareketi yok.',
};
const READS: Record<string, string> = { services: 'service-records', quotes: 'quotes', vehicles: 'vehicles', finance: 'shop-expenses', customers: 'customers' };
const money = (c: number) => formatMoney(asKurus(c)!);

export function DailyTab({ selection, onSelect, onReport }: { selection: Selection; onSelect(s: Selection): void; onReport(r: DailyReport): void }) {
  const q = useDailyReport(selection);
  const { documents } = useServices();
  const { get } = useReportsClient();
  const { navigate } = useShell();
  const toast = useToast();
  const [filter, setFilter] = useState<EventFilter>('all');
  const [picking, setPicking] = useState(false);
  const [opening, setOpening] = useState(false);
  const r = q.data;
  const p = r?.period;
  const kind = TYPES.find((t) => t[0] === selection.type)!;
  useEffect(() => {
    if (r && !q.isPlaceholderData) onReport(r);
  }, [r, q.isPlaceholderData, onReport]);

  const select = (s: Selection) => {
    setFilter('all');
    onSelect(s);
  };

  const pdf = useMutation({
    meta: { keepsCache: true },
    mutationFn: () => documents!.saveDailyReport({ period: selection.type, ...(selection.date ? { date: selection.date } : {}) }),
    onSuccess: (outcome) => outcome === 'saved' && toast('Rapor kaydedildi.'),
    onError: (e) => {
      const pr = problemOf(e);
      toast({ text: `PDF indirilemedi. ${pr.detail ?? pr.message}`, tone: 'bad', action: { label: 'Yeniden dene', onClick: () => pdf.mutate() } });
    },
  });

  const events = useMemo(() => [...(r?.events ?? [])].sort((a, b) => b.occurredAt.localeCompare(a.occurredAt)).filter((e) => filter === 'all' || groupOf(e.kind) === filter), [r, filter]);
  const word = p ? periodWord(p.type, p.isCurrent) : 'Bu dönemde';
  const longer = selection.type !== 'DAY';

  const open = async (e: ReportEvent) => {
    const target = eventTarget(e);
    if (!target || opening) return;
    setOpening(true);
    try {
      await get(`/api/${READS[target.screen]}/${target.id}`);
      if (target.screen === 'finance') navigate({ screen: 'finance', open: { finance: { tab: 'expenses', expenseId: target.id } } });
      else navigate({ screen: target.screen, selectedId: target.id });
    } catch (err) {
      const pr = problemOf(err);
      if (pr.kind === 'forbidden' || pr.kind === 'unauthorized' || pr.status === 404) toast({ text: 'Bu kayıt artık yok ya da görme yetkiniz yok.', tone: 'bad' });
      else navigate({ screen: target.screen, selectedId: target.id });
    } finally {
      setOpening(false);
    }
  };

  const a = r?.analytics;
  const methods = a ? a.payments.slices.filter((s) => s.amountCents !== 0) : [];
  return (
    <>
      <div className="rpt-bar-row">
        <div className="segments" role="group" aria-label="Dönem türü">
          {TYPES.map(([t, label]) => (
            <button key={t} type="button" aria-pressed={selection.type === t} className={selection.type === t ? 'is-active' : ''} onClick={() => t !== selection.type && select(p ? switchType(p, t) : { type: t, date: null })}>
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="icon-btn" aria-label={`Önceki ${kind[2]}`} title={`Önceki ${kind[2]}`} disabled={!p?.previousDate} onClick={() => p?.previousDate && select({ type: selection.type, date: p.previousDate })}>
          ‹
        </button>
        <strong className="rpt-label">{p ? (p.type === 'DAY' ? dayTitle(istanbulDayOf(p.from)) : p.label) : '…'}</strong>
        <button
          type="button"
          className="icon-btn"
          aria-label={`Sonraki ${kind[2]}`}
          title={`Sonraki ${kind[2]}`}
          disabled={!p?.nextDate}
          onClick={() => p?.nextDate && select({ type: selection.type, date: p.nextDate > p.latestDate || p.nextDate === p.latestDate && selection.type === 'DAY' ? null : p.nextDate })}
        >
          ›
        </button>
        {p?.isCurrent ? (
          <span className="chip chip-good">{p.type === 'DAY' ? 'Bugün · gün sürüyor' : `${kind[3]} · sürüyor`}</span>
        ) : (
          p && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => select({ type: selection.type, date: null })}>
              {kind[3]}
            </button>
          )
        )}
        <button type="button" className="btn btn-secondary btn-small" disabled={!p} onClick={() => setPicking(true)}>
          {`${kind[1]} seç`}
        </button>
        <button type="button" className="btn btn-ghost btn-small" onClick={() => void q.refetch()}>
          Yenile
        </button>
        {documents && (
          <button type="button" className="btn btn-primary btn-small" disabled={!p || pdf.isPending} onClick={() => pdf.mutate()}>
            {pdf.isPending && <Spinner />}
            {pdf.isPending ? 'PDF hazırlanıyor…' : 'PDF indir'}
          </button>
        )}
      </div>
      {p && !p.previousDate && <p className="hint">{p.type === 'DAY' ? 'İşletmenin ilk günü; daha eski kayıt yok.' : 'İşletmenin ilk dönemi; daha eski kayıt yok.'}</p>}
      {q.isPlaceholderData && (
        <p className="muted" role="status">
          Yeni dönem yükleniyor…
        </p>
      )}
      {picking && p && <PeriodPicker type={selection.type} period={p} onPick={(s) => (setPicking(false), select(s))} onClose={() => setPicking(false)} />}
      {q.isError && !r && <ReportProblem error={q.error} onRetry={() => void q.refetch()} />}
      {q.isPending && <p className="muted">Yükleniyor…</p>}
      {r && a && (
        <>
          <h2 className="sr-only">Göstergeler</h2>
          <div className="kpi-row">
            <div className="kpi">
              <span className="kpi-label">Dönem tahsilat</span>
              <span className={`kpi-value ${r.kpis.collectedTodayCents < 0 ? 'is-negative' : ''}`}>{money(r.kpis.collectedTodayCents)}</span>
              <span className="kpi-foot">Ödeme tarihine göre; düzeltmeler dahil</span>
            </div>
            <div className="kpi">
              <span className="kpi-label">Bekleyen tahsilat</span>
              <span className="kpi-value">{money(r.kpis.outstandingReceivableCents)}</span>
              <span className="kpi-foot">
                Bugün itibarıyla, tüm dönemler ·{' '}
                <button type="button" className="link-btn" onClick={() => navigate({ screen: 'finance', open: { finance: { tab: 'receivables' } } })}>
                  Bekleyen Ödemeler
                </button>
              </span>
            </div>
            <div className="kpi">
              <span className="kpi-label">Başlayan servis</span>
              <span className="kpi-value">{r.kpis.startedServiceCount}</span>
              <span className="kpi-foot">Sonradan iptal edilenler dahil</span>
            </div>
            <div className="kpi">
              <span className="kpi-label">Tamamlanan servis</span>
              <span className="kpi-value">{r.kpis.completedServiceCount}</span>
              <span className="kpi-foot">Tamamlanma tarihine göre</span>
            </div>
          </div>
          <div className="rpt-cards">
            <DistributionCard
              title="Servis Aktivitesi"
              rows={a.activity.slices.filter((s) => p!.isCurrent || s.key !== 'CARRIED_OPEN').map((s) => ({ key: s.key, label: ACTIVITY[s.key], value: s.count, ratioBps: s.ratioBps }))}
              money={false}
              totalLabel="Toplam Servis"
              total={a.activity.totalCount}
              note={p!.isCurrent ? undefined : 'Kapanmış dönemde “Devam Eden” gösterilmez.'}
              empty={a.activity.totalCount === 0 ? `${word} gösterilecek servis yok.` : null}
            />
            <DistributionCard
              title="Gelir Dağılımı"
              rows={a.revenue.slices.map((s) => ({ key: s.key, label: REVENUE[s.key], value: s.amountCents, ratioBps: s.ratioBps }))}
              money
              totalLabel="Servis Tutarı"
              total={a.revenue.totalCents}
              note="Tamamlanan servislerin tutarı, KDV dahil."
              empty={a.revenue.totalCents === 0 ? `${word} tamamlanan servis cirosu yok.` : null}
            />
            <DistributionCard
              title="Ödeme Yöntemleri"
              rows={methods.map((s) => ({ key: s.key, label: PAYMENT_LABELS[s.key]!, value: s.amountCents, ratioBps: s.ratioBps }))}
              money
              totalLabel="Tahsilat"
              total={a.payments.totalCents}
              note={a.payments.methodRecorded && methods.length > 0 ? 'Yüzdeler sunucunun tahsilat payıdır; düzeltmeler kendi ödeme yönteminden düşülür.' : undefined}
              empty={a.payments.methodRecorded && methods.length > 0 ? null : a.payments.totalCents !== 0 ? 'Ödeme yöntemi kaydedilmiyor.' : `${word} tahsilat yok.`}
            />
            {(
              [
                ['Temel Giderler', 'Toplam Gider', a.expenses, EXPENSE_CATEGORIES, 'temel gider yok.'],
                ['İşletme Ekipmanı ve Diğer Giderler', 'Toplam', a.equipmentExpenses, EQUIPMENT_SUBCATEGORIES, 'işletme ekipmanı gideri yok.'],
              ] as const
            ).map(([title, totalLabel, card, labels, emptyText]) => (
              <DistributionCard
                key={title}
                title={title}
                rows={card.slices.map((s) => ({ key: s.key, label: (labels as Record<string, string>)[s.key] ?? s.key, value: s.amountCents, ratioBps: s.ratioBps }))}
                money
                totalLabel={totalLabel}
                total={card.totalCents}
                empty={card.count === 0 ? `${word} ${emptyText}` : null}
              >
                <button type="button" className="link-btn" onClick={() => navigate({ screen: 'finance', open: { finance: { tab: 'expenses' } } })}>
                  Tümünü gör
                </button>
              </DistributionCard>
            ))}
          </div>
          <section className="card" aria-label="Bu dönemde neler oldu?">
            <div className="rpt-events-head">
              <h3 className="card-title">Bu dönemde neler oldu?</h3>
              <div className="segments" role="group" aria-label="Olay türü">
                {FILTERS.map(([id, label]) => (
                  <button key={id} type="button" aria-pressed={filter === id} className={filter === id ? 'is-active' : ''} onClick={() => setFilter(id)}>
                    {label}
                  </button>
                ))}
              </div>
              <span className="muted">{r.eventsTruncated ? 'Son 200 olay' : `${events.length} olay`}</span>
            </div>
            {r.eventsTruncated && <p className="hint">Bu dönemde 200’den fazla olay var; en yeni 200’ü gösterilir. PDF de aynı 200 olayı içerir. Tamamı için daha kısa bir dönem seçin.</p>}
            {events.length === 0 ? (
              <div className="state-block">
                <h4>{`${word} ${EVENT_EMPTY[filter]}`}</h4>
                {filter === 'all' ? (
                  <p>Başka bir tarih seçebilirsiniz.</p>
                ) : (
                  <button type="button" className="btn btn-secondary" onClick={() => setFilter('all')}>
                    Tümünü göster
                  </button>
                )}
              </div>
            ) : (
              <table className="table">
                <thead>
                  <tr>
                    <th>Saat</th>
                    <th>Tür</th>
                    <th>Olay</th>
                    <th>Ayrıntı</th>
                    <th className="num">Tutar</th>
                    <th>
                      <span className="sr-only">Kaydı aç</span>
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {events.map((e) => {
                    const d = describeEvent(e);
                    const target = eventTarget(e);
                    return (
                      <tr key={e.id}>
                        <td>{longer ? formatDayTime(e.occurredAt) : formatTime(e.occurredAt)}</td>
                        <td>{FILTERS.find(([id]) => id === groupOf(e.kind))![1]}</td>
                        <td>{d.title}</td>
                        <td>{d.detail || '—'}</td>
                        <td className={`num ${e.amountCents !== null && e.amountCents < 0 ? 'is-negative' : ''}`}>{e.amountCents === null ? '—' : money(e.amountCents)}</td>
                        <td>
                          {target && (
                            <button type="button" className="btn btn-ghost btn-small" disabled={opening} onClick={() => void open(e)}>
                              Kaydı aç
                            </button>
                          )}
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </section>
        </>
      )}
    </>
  );
}

export function ReportProblem({ error, onRetry, noun = 'Rapor' }: { error: unknown; onRetry(): void; noun?: string }) {
  const p = problemOf(error);
  if (p.kind === 'forbidden' || p.kind === 'unauthorized') return <ProblemView problem={p} />;
  return (
    <div className="state-block" role="alert">
      <h3>{`${noun} yüklenemedi`}</h3>
      <p>{p.kind === 'network' || p.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message}</p>
      <button type="button" className="btn btn-secondary" onClick={onRetry}>
        Yeniden dene
      </button>
    </div>
  );
}
