import { asKurus, formatMoney } from '../../foundation/format/money';
import { barWidths, shareText } from './periodRules';

export interface DistributionRow {
  key: string;
  label: string;
  value: number;
  ratioBps: number;
}

export function DistributionCard({ title, rows, money, totalLabel, total, note, empty, children }: { title: string; rows: DistributionRow[]; money: boolean; totalLabel: string; total: number; note?: string; empty: string | null; children?: React.ReactNode }) {
  const widths = barWidths(rows.map((r) => r.value));
  const show = (v: number) => (money ? formatMoney(asKurus(v)!) : String(v));
  return (
    <section className="card rpt-card" aria-label={title}>
      <h3 className="card-title">{title}</h3>
      {empty ? (
        <p className="muted">{empty}</p>
      ) : (
        <>
          <ul className="rpt-rows">
            {rows.map((r, i) => (
              <li key={r.key} className={r.value < 0 ? 'is-negative' : ''}>
                <span>{r.label}</span>
                <progress className="rpt-bar" aria-hidden="true" max={100} value={widths[i]} />
                <span className="num">{show(r.value)}</span>
                <span className="muted num">{shareText(r.value, r.ratioBps) ?? ''}</span>
              </li>
            ))}
          </ul>
          <p className="rpt-total">
            <span>{totalLabel}</span> <strong className={total < 0 ? 'is-negative' : ''}>{show(total)}</strong>
          </p>
        </>
      )}
      {note && <p className="hint">{note}</p>}
      {children}
    </section>
  );
}
