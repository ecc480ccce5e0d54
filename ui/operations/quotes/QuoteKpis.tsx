import { asKurus, formatMoney } from '../../foundation/format/money';
import type { KpiBucket, Kpis, Tab } from './quoteRules';

const money = (b: KpiBucket) => (b.total === null ? '—' : formatMoney(asKurus(b.total) ?? asKurus(0)!));

/** The period's quotes by decision; a card selects its tab. */
export function QuoteKpis({ k, onTab }: { k: Kpis; onTab: (t: Tab) => void }) {
  const card = (tab: Tab, title: string, b: KpiBucket, extra = '') => (
    <button type="button" className="quote-kpi" onClick={() => onTab(tab)}>
      <span className="quote-kpi-title">{title}</span>
      <strong>{money(b)}</strong>
      <span className="svc-muted">{` ${b.count} teklif${extra}`}</span>
    </button>
  );
  return (
    <div className="quote-kpis" role="group" aria-label="Teklif özeti">
      {card('waiting', 'Bekleyen', k.waiting)}
      {card('approved', 'Onaylanan', k.approved, k.approved.started > 0 ? ` · ${k.approved.started}’i serviste` : '')}
      {card('rejected', 'Reddedilen', k.rejected)}
      <div className="quote-kpi">
        <span className="quote-kpi-title">Onaylanma oranı</span>
        <strong>{k.rate === null ? '—' : `%${k.rate}`}</strong>
        <span className="svc-muted">{k.rate === null ? ' henüz karara bağlanan teklif yok' : ` karara bağlanan ${k.decided} tekliften ${k.approved.count}’si`}</span>
      </div>
    </div>
  );
}
