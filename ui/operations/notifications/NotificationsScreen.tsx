import './notifications.css';
import { useEffect, useRef, useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { Tabs } from '../../foundation/ui/Tabs';
import { getMaintenancePeriod } from '../../records/maintenance/api';
import type { Notification } from './api';
import { DemoNotifications } from './DemoNotifications';
import { useNotifications } from './queries';
import { clock, iconClass, targetOf, timeText, withLocative } from './rules';

type Tab = 'account' | 'maintenance';
type Filter = 'all' | 'attention';
const CAP = 30;
const ICONS: Record<ReturnType<typeof iconClass>, string> = { maintenance: '🔧', lock: '🔒', imported: '✅', import: '📥', accepted: '🤝', invite: '✉️', bell: '🔔' };

export default function NotificationsScreen() {
  const { apiGet } = useServices();
  return apiGet === null ? <DemoNotifications /> : <LiveNotifications />;
}

function LiveNotifications() {
  const { apiGet } = useServices();
  const { navigate } = useShell();
  const read = useNotifications();
  const [tab, setTab] = useState<Tab>('account');
  const [filter, setFilter] = useState<Filter>('all');
  const [checking, setChecking] = useState<string | null>(null);
  const [gone, setGone] = useState(false);
  const [manual, setManual] = useState(false);
  const busy = useRef(false);

  const refresh = () => {
    setManual(true);
    void read.refetch().finally(() => setManual(false));
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'F5' || (e.ctrlKey && e.key.toLowerCase() === 'r')) {
        e.preventDefault();
        refresh();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const open = async (n: Notification) => {
    const target = targetOf(n);
    if (!target || busy.current) return;
    if (!target.periodId || !apiGet) return navigate({ screen: target.screen, ...(target.periodId ? { selectedId: target.periodId } : {}) });
    busy.current = true;
    setChecking(n.id);
    try {
      await getMaintenancePeriod(apiGet, target.periodId);
      navigate({ screen: target.screen, selectedId: target.periodId });
    } catch (e) {
      const p = problemOf(e);
      if (p.kind === 'http' && p.status === 404) {
        setGone(true);
        void read.refetch();
      } else navigate({ screen: target.screen, selectedId: target.periodId });
    } finally {
      busy.current = false;
      setChecking(null);
    }
  };

  const data = read.data;
  const list = data ? data[tab] : [];
  const attention = list.filter((n) => n.severity === 'ATTENTION');
  const shown = filter === 'attention' ? attention : list;
  const stamp = read.dataUpdatedAt > 0 ? clock(read.dataUpdatedAt) : null;
  const failedRefresh = read.isError && data !== undefined;
  const now = Date.now();

  let body;
  if (read.isPending || (manual && read.isFetching)) {
    body = (
      <div role="status" aria-busy="true">
        <span className="sr-only">Yükleniyor</span>
        {Array.from({ length: 5 }, (_, i) => (
          <div key={i} className="placeholder-line" />
        ))}
      </div>
    );
  } else if (read.isError && !data) {
    const p = problemOf(read.error);
    body = (
      <EmptyState icon="alert" title={p.kind === 'unauthorized' ? 'Oturum kapandı' : 'Bildirimler yüklenemedi'} text={p.kind === 'network' || p.kind === 'offline' ? 'Bağlantınızı kontrol edip yeniden deneyin.' : p.message}>
        {p.kind !== 'forbidden' && p.kind !== 'unauthorized' && (
          <button type="button" className="btn btn-secondary" onClick={refresh}>
            Yeniden dene
          </button>
        )}
      </EmptyState>
    );
  } else if (list.length === 0) {
    body =
      tab === 'account' ? (
        <EmptyState icon="bell" title="Henüz hesap bildiriminiz yok." text="Güvenlik ve hesap hareketleri burada görünür." />
      ) : (
        <EmptyState icon="bell" title="Henüz bakım bildiriminiz yok." text="Zamanı yaklaşan bakımlar burada görünür." />
      );
  } else if (shown.length === 0) {
    body = (
      <EmptyState icon="bell" title="Dikkat isteyen bildirim yok." text="Bu sekmedeki bildirimlerin hepsi bilgi amaçlı.">
        <button type="button" className="btn btn-secondary" onClick={() => setFilter('all')}>
          Tümünü göster
        </button>
      </EmptyState>
    );
  } else {
    body = (
      <ul className="ntf-list" aria-label="Bildirimler">
        {shown.map((n) => {
          const target = targetOf(n);
          const content = (
            <>
              <span className="ntf-icon" aria-hidden="true">
                {ICONS[iconClass(n)]}
              </span>
              <span className="ntf-text">
                <strong>{n.title}</strong> {n.severity === 'ATTENTION' && <span className="svc-tag tone-warning">Dikkat</span>}
                <span className="ntf-body">{n.body}</span>
                <span className="muted">{timeText(n, now)}</span>
              </span>
              {target && (
                <span className="ntf-target">
                  {target.label} <span aria-hidden="true">→</span>
                </span>
              )}
            </>
          );
          return (
            <li key={n.id} className={`ntf-row ${n.severity === 'ATTENTION' ? 'ntf-attention' : ''}`}>
              {target ? (
                <button type="button" className="ntf-open" aria-busy={checking === n.id} disabled={checking !== null} onClick={() => void open(n)}>
                  {content}
                </button>
              ) : (
                <div className="ntf-open">{content}</div>
              )}
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <div className="screen">
      <ScreenHeader title="Bildirimler" subtitle={stamp ? `Son güncelleme ${stamp}${failedRefresh ? ' · yenilenemedi' : ''}` : undefined}>
        <button type="button" className="btn btn-secondary" onClick={refresh} disabled={read.isFetching}>
          {read.isFetching ? 'Yenileniyor…' : 'Yenile'} <kbd>F5</kbd>
        </button>
      </ScreenHeader>
      <div className="screen-body">
        {gone && (
          <div className="notice-band" role="alert">
            <p>
              <strong>Bu kayıt artık yok.</strong> Bildirimin gösterdiği kayıt silinmiş. Liste yenilendi.
            </p>
          </div>
        )}
        {failedRefresh && stamp && (
          <div className="notice-band" role="status">
            <p>Liste yenilenemedi. {withLocative(stamp)} bildirimler gösteriliyor.</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={refresh}>
              Yeniden dene
            </button>
          </div>
        )}
        <div className="rec-bar">
          <Tabs
            label="Bildirim sekmeleri"
            value={tab}
            onChange={(t) => setTab(t as Tab)}
            tabs={[
              { id: 'account', label: `Hesap (${data?.account.length ?? 0})` },
              { id: 'maintenance', label: `Bakım (${data?.maintenance.length ?? 0})` },
            ]}
          />
          <div className="segments" role="group" aria-label="Süzgeç">
            <button type="button" className={`segment ${filter === 'all' ? 'on' : ''}`} aria-pressed={filter === 'all'} onClick={() => setFilter('all')}>
              Tümü ({list.length})
            </button>
            <button type="button" className={`segment ${filter === 'attention' ? 'on' : ''}`} aria-pressed={filter === 'attention'} onClick={() => setFilter('attention')}>
              Dikkat isteyenler ({attention.length})
            </button>
          </div>
        </div>
        <section className="card">{body}</section>
        {list.length >= CAP && shown.length > 0 && (
          <p className="rec-foot">
            {tab === 'maintenance' ? (
              <>
                En yeni 30 bildirim gösterilir. Daha eski bakımlar için Bakım sayfasını açın.{' '}
                <button type="button" className="link-btn" onClick={() => navigate({ screen: 'maintenance' })}>
                  Bakım sayfasını aç
                </button>
              </>
            ) : (
              'En yeni 30 bildirim gösterilir.'
            )}
          </p>
        )}
      </div>
    </div>
  );
}
