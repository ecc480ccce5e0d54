import { useState } from 'react';
import { istanbulDay } from '../../foundation/format/dates';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { DEMO_NOTIFICATIONS, type DemoNotification } from './demo';
import { timeText } from './rules';

type Filter = 'all' | 'unread' | DemoNotification['kind'];
const FILTERS: [Filter, string][] = [
  ['all', 'Tümü'],
  ['unread', 'Okunmamış'],
  ['SERVICE', 'Servis'],
  ['QUOTE', 'Teklif'],
  ['PAYMENT', 'Ödeme'],
  ['MAINTENANCE', 'Bakım'],
];
const DAY_MS = 86_400_000;

/** Outside the program: the sample list; reading marks rows on this screen only. */
export function DemoNotifications() {
  const [read, setRead] = useState<Set<string>>(() => new Set(DEMO_NOTIFICATIONS.filter((n) => n.isRead).map((n) => n.id)));
  const [filter, setFilter] = useState<Filter>('all');
  const now = Date.now();
  const today = istanbulDay(new Date(now));
  const yesterday = istanbulDay(new Date(now - DAY_MS));
  const shown = DEMO_NOTIFICATIONS.filter((n) => (filter === 'all' ? true : filter === 'unread' ? !read.has(n.id) : n.kind === filter));
  const group = (n: DemoNotification) => {
    const day = istanbulDay(new Date(n.occurredAt));
    return day === today ? 'Bugün' : day === yesterday ? 'Dün' : 'Bu hafta';
  };
  const groups = ['Bugün', 'Dün', 'Bu hafta'].map((g) => [g, shown.filter((n) => group(n) === g)] as const).filter(([, l]) => l.length > 0);
  return (
    <div className="screen">
      <ScreenHeader title="Bildirimler">
        <button type="button" className="btn btn-secondary" onClick={() => setRead(new Set(DEMO_NOTIFICATIONS.map((n) => n.id)))}>
          Tümünü okundu işaretle
        </button>
      </ScreenHeader>
      <div className="screen-body">
        <div className="demo-ribbon" role="note">
          <strong>Demo veri</strong> · Örnek bildirimler gösteriliyor; hiçbir istek gönderilmez.
        </div>
        <div className="segments" role="group" aria-label="Süzgeç">
          {FILTERS.map(([f, label]) => (
            <button key={f} type="button" className={`segment ${filter === f ? 'on' : ''}`} aria-pressed={filter === f} onClick={() => setFilter(f)}>
              {label}
            </button>
          ))}
        </div>
        {groups.map(([g, list]) => (
          <section key={g} className="card" aria-label={g}>
            <h2 className="ntf-group">{g}</h2>
            <ul className="ntf-list">
              {list.map((n) => (
                <li key={n.id} className={`ntf-row ${read.has(n.id) ? '' : 'ntf-attention'}`}>
                  <button type="button" className="ntf-open" onClick={() => setRead((s) => new Set(s).add(n.id))}>
                    <span className="ntf-text">
                      <strong>{n.title}</strong>
                      <span className="ntf-body">{n.body}</span>
                      <span className="muted">{timeText({ occurredAt: n.occurredAt, timeLabel: null }, now)}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </div>
  );
}
