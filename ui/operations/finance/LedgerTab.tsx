import { useState } from 'react';
import { formatDay } from '../../foundation/format/dates';
import { money } from '../../records/customers/accountRules';
import type { LedgerPeriod } from './api';
import { FinanceProblem } from './FinanceProblem';
import { useLedger } from './queries';
import { Segments } from '../../foundation/ui/Segments';

const PERIOD_LABELS: [LedgerPeriod, string][] = [
  ['THIS_MONTH', 'Bu ay'],
  ['LAST_MONTH', 'Geçen ay'],
  ['LAST_3_MONTHS', 'Son 3 ay'],
  ['LAST_6_MONTHS', 'Son 6 ay'],
  ['THIS_YEAR', 'Bu yıl'],
];

/** "Cari Görünüm": how each vehicle earned in the period, searched on the loaded rows. */
export function LedgerTab({ commercial, search, onOpen }: { commercial: boolean; search: string; onOpen: (plate: string) => void }) {
  const [period, setPeriod] = useState<LedgerPeriod>('THIS_MONTH');
  const [local, setLocal] = useState(search);
  const ledger = useLedger(period);
  const q = local.trim().toLocaleLowerCase('tr');
  const rows = (ledger.data?.vehicles ?? [])
    .filter((v) => q === '' || v.plateNumber.replace(/\s+/g, '').toLocaleLowerCase('tr').includes(q.replace(/\s+/g, '')) || (v.customerFullName ?? '').toLocaleLowerCase('tr').includes(q) || `${v.brand ?? ''} ${v.model ?? ''}`.toLocaleLowerCase('tr').includes(q))
    .sort((a, b) => b.lastCompletedAt.localeCompare(a.lastCompletedAt));
  const t = ledger.data?.totals;
  return (
    <section className="fin-tab" aria-label="Cari Görünüm">
      <div className="fin-filters">
        <Segments label="Dönem" options={PERIOD_LABELS} value={period} onChange={setPeriod} />
        <input type="search" aria-label="Plaka, müşteri veya araç ara" placeholder="Plaka, müşteri veya araç ara" value={local} onChange={(e) => setLocal(e.target.value)} />
      </div>
      {ledger.isPending && <p className="muted">Yükleniyor…</p>}
      {ledger.isError && <FinanceProblem noun="Cari görünüm" error={ledger.error} onRetry={() => void ledger.refetch()} />}
      {t && (
        <p className="fin-period-line">
          {`Satış ${money(t.revenueCents)}`}
          {commercial && ` · Maliyet ${t.costCents === null ? '—' : money(t.costCents)} · `}
          {commercial && <span className={(t.profitCents ?? 0) < 0 ? 'fin-negative' : undefined}>{`Kâr ${t.profitCents === null ? '—' : money(t.profitCents)}`}</span>}
          {commercial && t.missingCostCount > 0 && ` · Maliyeti eksik: ${t.missingCostCount} servis, kâra katılmadı`}
          {` · ${t.vehicleCount} araç · ${t.serviceCount} servis`}
        </p>
      )}
      {ledger.data && rows.length === 0 && (
        <div className="state-block">
          {q ? (
            <>
              <h3>Aramayla eşleşen kayıt yok</h3>
              <p>Plaka, müşteri ya da araç deneyin.</p>
              <button type="button" className="btn btn-secondary" onClick={() => setLocal('')}>
                Aramayı temizle
              </button>
            </>
          ) : (
            <>
              <h3>Bu dönemde tamamlanan servis yok.</h3>
              <p>Servis tamamlandığında satış, maliyet ve kâr burada görünür.</p>
            </>
          )}
        </div>
      )}
      {rows.length > 0 && (
        <table className="table fin-table">
          <thead>
            <tr>
              <th>Plaka</th>
              <th>Araç</th>
              <th>Müşteri</th>
              <th>Servis</th>
              <th>Satış</th>
              {commercial && <th>Maliyet</th>}
              {commercial && <th>Kâr</th>}
              <th>Son servis</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((v) => (
              <tr key={v.vehiclePublicId} tabIndex={0} onClick={() => onOpen(v.plateNumber)} onKeyDown={(e) => e.key === 'Enter' && onOpen(v.plateNumber)}>
                <td>{v.plateNumber}</td>
                <td>{[v.brand, v.model].filter(Boolean).join(' ') || '—'}</td>
                <td>{v.customerFullName ?? '—'}</td>
                <td>{v.serviceCount}</td>
                <td>{money(v.revenueCents)}</td>
                {commercial && <td>{v.costCents === null ? <span className="chip">Maliyeti eksik</span> : money(v.costCents)}</td>}
                {commercial && <td className={(v.profitCents ?? 0) < 0 ? 'fin-negative' : undefined}>{v.profitCents === null ? '—' : money(v.profitCents)}</td>}
                <td>{formatDay(v.lastCompletedAt)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {ledger.data?.truncated && <p className="hint">Bu dönemde daha çok araç var; toplamlar hepsini kapsar, tablo ilk kayıtları gösterir.</p>}
    </section>
  );
}
