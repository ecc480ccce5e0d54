import './stock.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { useMe } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { cleanSearch, trUpper } from '../../foundation/format/text';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { useToast } from '../../foundation/ui/Toasts';
import { useShellDirty } from '../../operations/services/useShellDirty';
import { FULL_STOCK_ACCESS, stockAccess } from './access';
import type { CardDetail, CardRow } from './api';
import { CardForm } from './CardForm';
import { rowOf } from './display';
import { CardPanel, type PanelTab } from './CardPanel';
import { CardTable, type CardTableHandle, type Layout, type Sort, type SortKey } from './CardTable';
import { useStockClients } from './clients';
import { IssueForm } from './IssueForm';
import { ReceiptForm } from './ReceiptForm';
import { RecentMovements } from './RecentMovements';
import { StockGauges } from './StockGauges';
import { useCardEdit, useCardPages, useRecentMovements, useSummary } from './queries';

type Side =
  | { kind: 'panel'; id: string }
  | { kind: 'form'; card: CardDetail | null; name: string; tab: PanelTab; forReceipt?: boolean }
  | { kind: 'receipt'; first: CardRow | null }
  | { kind: 'issue'; first: CardRow | null; reason: 'SALE' | 'WASTAGE' | 'SERVICE' }
  | null;
type Filter = '' | 'LOW' | 'CRITICAL' | 'OUT_OF_STOCK' | 'PASSIVE';

function useDebounced(value: string, ms: number): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), ms);
    return () => clearTimeout(t);
  }, [value, ms]);
  return v;
}

export default function StockScreen() {
  const { documents } = useServices();
  const { demo } = useStockClients();
  const { model, setQuery, navigate } = useShell();
  const toast = useToast();
  const me = useMe();
  const access = demo ? FULL_STOCK_ACCESS : stockAccess(me.data?.membership);
  const [filter, setFilter] = useState<Filter>('');
  const [sort, setSort] = useState<Sort>({ by: null, order: 'asc' });
  const [side, setSide] = useState<Side>(model.open?.form === 'stock-receipt' ? { kind: 'receipt', first: null } : model.selectedId ? { kind: 'panel', id: model.selectedId } : null);
  const [tab, setTab] = useState<PanelTab>('general');
  const [counting, setCounting] = useState(false);
  const [leave, setLeave] = useState<{ text: string; then: () => void } | null>(null);
  const [deactivate, setDeactivate] = useState<CardDetail | null>(null);
  const [activateError, setActivateError] = useState<string | null>(null);
  const [deactivateError, setDeactivateError] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const dirty = useRef({ dirty: false, text: '' });
  const [dirtyShown, setDirtyShown] = useState(dirty.current);
  const table = useRef<CardTableHandle>(null);
  const edit = useCardEdit();

  const search = cleanSearch(model.query, 200);
  const q = useDebounced(search.trim(), 300);
  const params = useMemo(
    () => ({
      q: q || undefined,
      status: filter === 'LOW' || filter === 'CRITICAL' || filter === 'OUT_OF_STOCK' ? filter : undefined,
      isActive: filter === 'PASSIVE' ? false : undefined,
      sortBy: sort.by ?? undefined,
      sortOrder: sort.by ? sort.order : undefined,
    }),
    [q, filter, sort],
  );
  const pages = useCardPages(params, access.manage);
  const summary = useSummary(access.manage);
  const recent = useRecentMovements(access.manage);

  const onDirty = useCallback((d: boolean, text = '') => {
    dirty.current = { dirty: d, text };
    setDirtyShown((x) => (x.dirty === d && x.text === text ? x : { dirty: d, text }));
  }, []);
  useShellDirty(side !== null && dirtyShown.dirty, dirtyShown.text);

  // Only one thing stands in the side area; replacing a form with input asks first.
  const open = (next: Side) => {
    const go = () => {
      onDirty(false);
      setCounting(false);
      setSide(next);
    };
    if (side !== null && dirty.current.dirty) setLeave({ text: dirty.current.text || 'Kaydedilmemiş değişiklikler kaybolacak.', then: go });
    else go();
  };

  const rows = useMemo(() => pages.data?.pages.flatMap((p) => p.items) ?? [], [pages.data]);
  const total = pages.data?.pages[0]?.total ?? 0;
  const narrow = side !== null;
  const layout: Layout = narrow ? 'narrow' : rows.some((r) => r.cost) || (rows.length === 0 && access.finance) ? 'finance' : 'plain';
  const allLoaded = !pages.hasNextPage;
  const totals = useMemo(() => {
    if (layout !== 'finance' || !allLoaded) return null;
    let cents = 0n;
    let unknown = 0;
    for (const r of rows) {
      if (r.cost?.stockValueCents) cents += BigInt(r.cost.stockValueCents);
      else unknown++;
    }
    return { count: rows.length, unknown, cents };
  }, [layout, allLoaded, rows]);

  const cycleSort = (key: SortKey) =>
    setSort((s) => (s.by !== key ? { by: key, order: 'asc' } : s.order === 'asc' ? { by: key, order: 'desc' } : { by: null, order: 'asc' }));

  const toggleActive = (c: CardDetail) => {
    setActivateError(null);
    if (c.isActive) {
      setDeactivateError(null);
      setDeactivate(c);
      return;
    }
    edit.submit(
      { id: c.publicId, body: { isActive: true, expectedUpdatedAt: c.updatedAt } },
      {
        onSuccess: (card) => toast(`Parça aktif yapıldı: ${card.name}`),
        onError: (e) => setActivateError(writeText(e)),
      },
    );
  };

  const writeText = (e: unknown) => {
    const p = problemOf(e);
    if (p.status === 429) {
      toast({ text: 'Çok fazla işlem gönderildi. Bir dakika sonra yeniden deneyin.', tone: 'bad' });
      return null;
    }
    return composeWriteMessage(p);
  };

  const exportList = async () => {
    if (!documents) return;
    setExporting(true);
    try {
      const outcome = await documents.saveStockList({
        q: params.q,
        status: params.status as 'LOW' | undefined,
        isActive: params.isActive,
        sortBy: params.sortBy as 'name' | undefined,
        sortOrder: params.sortOrder as 'asc' | undefined,
      });
      if (outcome === 'saved') toast('Excel dosyası kaydedildi.');
    } catch (e) {
      const p = problemOf(e);
      toast({ text: p.detail ?? p.message, tone: 'bad' });
    } finally {
      setExporting(false);
    }
  };

  const onSearchKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      table.current?.move(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Escape' && search !== '') {
      e.preventDefault();
      e.stopPropagation();
      setQuery('');
    }
  };

  if (!demo && me.isSuccess && !access.manage) {
    return (
      <div className="screen">
        <ScreenHeader title="Stok ve Parça" />
        <div className="screen-body">
          <EmptyState icon="box" title="Yetkiniz yok" text="Stok ekranı için işletme sahibinden stok yetkisi isteyin." />
        </div>
      </div>
    );
  }
  if (pages.isError && problemOf(pages.error).kind === 'forbidden' && problemOf(pages.error).code !== 'ATTENDANCE_REQUIRED') {
    return (
      <div className="screen">
        <ScreenHeader title="Stok ve Parça" />
        <div className="screen-body">
          <EmptyState icon="box" title="Yetkiniz yok" text="Stok ekranı için işletme sahibinden stok yetkisi isteyin." />
        </div>
      </div>
    );
  }

  const filterText = { '': '', LOW: 'Düşük', CRITICAL: 'Kritik', OUT_OF_STOCK: 'Tükendi', PASSIVE: 'Pasif' }[filter];
  const newName = search.trim() ? trUpper(search.trim().charAt(0)) + search.trim().slice(1) : '';
  const counts = summary.data?.statusCounts;
  const chips: { id: Filter; label: string }[] = [
    { id: '', label: `Tümü${counts && !narrow ? ` (${summary.data!.cardCount})` : ''}` },
    { id: 'LOW', label: `Düşük${counts && !narrow ? ` (${counts.LOW})` : ''}` },
    { id: 'CRITICAL', label: `Kritik${counts && !narrow ? ` (${counts.CRITICAL})` : ''}` },
    { id: 'OUT_OF_STOCK', label: `Tükendi${counts && !narrow ? ` (${counts.OUT_OF_STOCK})` : ''}` },
    { id: 'PASSIVE', label: 'Pasif' },
  ];

  let content: React.ReactNode;
  if (pages.isPending) {
    content = (
      <div role="status" className="stk-loading">
        Yükleniyor…
        {Array.from({ length: 6 }, (_, i) => (
          <div key={i} className="stk-placeholder" />
        ))}
      </div>
    );
  } else if (pages.isError && rows.length === 0) {
    const p = problemOf(pages.error);
    content = (
      <EmptyState icon="box" title="Parçalar yüklenemedi" text={p.kind === 'network' || p.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message}>
        <button type="button" className="btn btn-secondary" onClick={() => void pages.refetch()}>
          Yeniden dene
        </button>
      </EmptyState>
    );
  } else if (rows.length === 0 && (q || filter)) {
    const text = q && filter ? `“${q}”, “${filterText}” süzgeciyle arandı. Parça adı, kod, barkod ya da marka deneyin.` : q ? `“${q}” arandı. Parça adı, kod, barkod ya da marka deneyin.` : `“${filterText}” süzgecinde parça yok.`;
    content = (
      <EmptyState icon="box" title="Aramanızla eşleşen parça yok" text={text}>
        <button type="button" className="btn btn-secondary" onClick={() => (setQuery(''), setFilter(''))}>
          Filtreleri temizle
        </button>
        {access.manage && q && (
          <button type="button" className="btn btn-primary" onClick={() => open({ kind: 'form', card: null, name: newName, tab: 'general' })}>
            “{newName}” adıyla parça ekle
          </button>
        )}
      </EmptyState>
    );
  } else if (rows.length === 0) {
    content = (
      <EmptyState icon="box" title="Henüz stok kartı yok" text="İlk parçayı ekleyin ya da bir stok girişiyle başlayın.">
        <button type="button" className="btn btn-primary" onClick={() => open({ kind: 'form', card: null, name: '', tab: 'general' })}>
          Parça Ekle
        </button>
        <button type="button" className="btn btn-secondary" onClick={() => open({ kind: 'receipt', first: null })}>
          Stok Girişi Yap
        </button>
      </EmptyState>
    );
  } else {
    content = (
      <>
        <CardTable ref={table} rows={rows} layout={layout} sort={sort} stale={pages.isPlaceholderData} selectedId={side?.kind === 'panel' ? side.id : null} totals={totals} onSort={cycleSort} onOpen={(id) => open({ kind: 'panel', id })} />
        <p className="stk-foot" role="status">
          {pages.hasNextPage ? `${rows.length} / ${total} kayıt` : `${rows.length} kayıt`}
        </p>
        {pages.isFetchNextPageError && <p role="alert">Sonraki kayıtlar yüklenemedi. Daha fazla göster ile yeniden deneyin.</p>}
        {pages.hasNextPage && (
          <button type="button" className="btn btn-secondary" disabled={pages.isFetchingNextPage} onClick={() => void pages.fetchNextPage()}>
            Daha fazla göster
          </button>
        )}
      </>
    );
  }

  const showRecent = !pages.isPending && !pages.isError && !(rows.length === 0 && !q && !filter);
  return (
    <div className={`screen stk-screen ${narrow ? 'has-panel' : ''}`}>
      <ScreenHeader title="Stok ve Parça">
        {access.manage && (
          <>
            <button type="button" className="btn btn-secondary" onClick={() => open({ kind: 'form', card: null, name: '', tab: 'general' })}>
              Parça Ekle
            </button>
            <button type="button" className="btn btn-primary" onClick={() => open({ kind: 'receipt', first: null })}>
              Stok Girişi Yap
            </button>
          </>
        )}
      </ScreenHeader>
      <div className="screen-body stk-body">
        <div className="stk-main">
          {demo && (
            <div className="demo-ribbon" role="note">
              <strong>Demo veri</strong> · Örnek stok gösteriliyor; hiçbir istek gönderilmez.
            </div>
          )}
          {!narrow && <StockGauges summary={summary.data} />}
          <div className="stk-bar">
            <div className="stk-chips" role="radiogroup" aria-label="Stok durumu">
              {chips.map((c) => (
                <button key={c.id || 'all'} type="button" role="radio" aria-checked={filter === c.id} className={`stk-segment ${filter === c.id ? 'is-active' : ''}`} onClick={() => setFilter(c.id)}>
                  {c.label}
                </button>
              ))}
            </div>
            <label className="stk-search">
              <span className="sr-only">Stok ara</span>
              <input type="search" placeholder="Parça adı, kod, barkod veya marka ara" value={model.query} maxLength={200} onChange={(e) => setQuery(e.target.value)} onKeyDown={onSearchKey} aria-label="Stok ara" />
            </label>
            {documents && !narrow && access.manage && (
              <button type="button" className="btn btn-secondary" disabled={exporting} onClick={() => void exportList()}>
                {exporting ? 'Excel hazırlanıyor…' : 'Excel’e aktar'}
              </button>
            )}
          </div>
          <section className="card stk-card">{content}</section>
          {showRecent && <RecentMovements items={recent.data} loading={recent.isPending} error={recent.error} onOpen={(id) => (setTab('movements'), open({ kind: 'panel', id }))} />}
        </div>
        {side?.kind === 'panel' && (
          <CardPanel
            id={side.id}
            manage={access.manage}
            tab={tab}
            onTab={setTab}
            counting={counting}
            onCounting={setCounting}
            activateError={activateError}
            onDirty={(d) => onDirty(d, 'Kaydedilmemiş değişiklikler kaybolacak.')}
            onClose={() => open(null)}
            actions={{
              edit: (card, t) => open({ kind: 'form', card, name: card.name, tab: t === 'movements' || t === 'usages' ? 'general' : t }),
              receipt: (card) => open({ kind: 'receipt', first: rowOf(card) }),
              issue: (card, reason) => open({ kind: 'issue', first: rowOf(card), reason }),
              toggleActive,
              openService: (id) => navigate({ screen: 'services', selectedId: id }),
            }}
          />
        )}
        {side?.kind === 'form' && (
          <CardForm
            card={side.card}
            startName={side.name}
            startTab={side.tab}
            finance={access.finance}
            onDirty={onDirty}
            onClose={() => open(side.forReceipt ? { kind: 'receipt', first: null } : null)}
            onSaved={(id, name) => {
              onDirty(false);
              toast(`Kart kaydedildi: ${name}`);
              setSide({ kind: 'panel', id });
            }}
            onOpenCard={(id) => open({ kind: 'panel', id })}
            openService={(id) => navigate({ screen: 'services', selectedId: id })}
            onSearchList={(name) => {
              onDirty(false);
              setSide(null);
              setFilter('');
              setQuery(name);
            }}
          />
        )}
        {side?.kind === 'receipt' && (
          <ReceiptForm
            first={side.first}
            finance={access.finance}
            onDirty={onDirty}
            onClose={() => (onDirty(false), setSide(null))}
            onDone={() => {
              onDirty(false);
              setSide(side.first ? { kind: 'panel', id: side.first.publicId } : null);
            }}
          />
        )}
        {side?.kind === 'issue' && (
          <IssueForm
            first={side.first}
            reason={side.reason}
            onDirty={onDirty}
            onClose={() => (onDirty(false), setSide(null))}
            onDone={() => {
              onDirty(false);
              setSide(side.first ? { kind: 'panel', id: side.first.publicId } : null);
            }}
            onReceipt={(first) => open({ kind: 'receipt', first })}
          />
        )}
      </div>
      {leave && (
        <ConfirmDialog
          title="Değişiklikleri bırak?"
          text={leave.text}
          confirmLabel="Değişiklikleri bırak"
          onCancel={() => setLeave(null)}
          onConfirm={() => {
            const then = leave.then;
            setLeave(null);
            then();
          }}
        />
      )}
      {deactivate && (
        <ConfirmDialog
          title="Parça pasife alınsın mı?"
          text={`${deactivate.name} pasif olur.`}
          confirmLabel="Pasife al"
          pending={edit.isPending}
          error={deactivateError}
          onCancel={() => setDeactivate(null)}
          onConfirm={() =>
            edit.submit(
              { id: deactivate.publicId, body: { isActive: false, expectedUpdatedAt: deactivate.updatedAt } },
              {
                onSuccess: (card) => {
                  setDeactivate(null);
                  toast(`Parça pasife alındı: ${card.name}`);
                },
                onError: (e) => setDeactivateError(writeText(e)),
              },
            )
          }
        >
          <ul>
            <li>Yeni teklif, servis ve stok çıkışında seçilemez.</li>
            {deactivate.quantities.reserved !== '0' && <li>Açık bir serviste ayrılmış {deactivate.quantities.reserved} var; o servis etkilenmez.</li>}
            <li>Hareket geçmişi durur; kart istenince yeniden aktif yapılır.</li>
          </ul>
        </ConfirmDialog>
      )}
    </div>
  );
}
