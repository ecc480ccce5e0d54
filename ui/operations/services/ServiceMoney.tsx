import { formatCents } from '../../foundation/format/money';
import { formatDay } from '../../foundation/format/dates';
import type { PaymentRow } from '../service-payments/api';
import { methodLabel } from '../service-payments/paymentRules';
import type { PanelRecord } from './panelModel';

const money = (v: number | null) => formatCents(v);
const qty = (n: number) => n.toLocaleString('tr-TR', { maximumFractionDigits: 3 });

/** Lines, totals, collections and, for those who may see costs, the shop's own figures. */
export function ServiceMoney({ r, wide, money: moneyVisible, payments }: { r: PanelRecord; wide: boolean; money: boolean; payments: readonly PaymentRow[] | null }) {
  const costs = wide && r.costsVisible;
  const missing = r.lines.filter((l) => l.costMissing).length;
  return (
    <>
      <section className="svc-section">
        <h3 className="svc-section-title">{`Kalemler · ${r.lines.length}`}</h3>
        {r.lines.length === 0 ? (
          <p className="svc-muted">Bu serviste kalem yok.</p>
        ) : (
          <table className="table svc-lines">
            <thead>
              <tr>
                <th>Kalem</th>
                <th className="num">Adet</th>
                <th className="num">Birim fiyat</th>
                <th className="num">Tutar</th>
                {costs && <th className="num">Maliyet</th>}
                {costs && <th className="num">Kâr</th>}
              </tr>
            </thead>
            <tbody>
              {r.lines.map((l) => (
                <tr key={l.id}>
                  <td>
                    <span className="strong">{l.name}</span>
                    <span className="sub">
                      {l.kind}
                      {l.costMissing ? ' · alış girilmedi' : ''}
                    </span>
                  </td>
                  <td className="num">{qty(l.quantity)}</td>
                  <td className="num">{money(l.unitCents)}</td>
                  <td className="num">{money(l.totalCents)}</td>
                  {costs && <td className="num">{money(l.lineCostCents)}</td>}
                  {costs && <td className="num">{money(l.profitCents)}</td>}
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      <section className="svc-section">
        <dl className="svc-sums">
          <dt>İşlemler</dt>
          <dd>{money(r.laborCents)}</dd>
          <dt>Parçalar</dt>
          <dd>{money(r.partsCents)}</dd>
          {r.vatRatePct !== null && (
            <>
              <dt>{`KDV (%${r.vatRatePct.toLocaleString('tr-TR')})`}</dt>
              <dd>{money(r.vatCents)}</dd>
            </>
          )}
          {r.vatStockOnly && (
            <>
              <dt>KDV (Stok %20)</dt>
              <dd>{money(r.vatCents)}</dd>
            </>
          )}
          <dt className="svc-sum-total">Toplam Tutar</dt>
          <dd className="svc-sum-total">{money(r.totalCents)}</dd>
        </dl>
      </section>
      {moneyVisible && (
        <section className="svc-section">
          <h3 className="svc-section-title">{payments ? `Tahsilatlar · ${payments.length}` : 'Tahsilatlar'}</h3>
          <dl className="svc-sums">
            {payments?.map((row) => (
              <div key={row.publicId} className="svc-sums-row">
                <dt>
                  {methodLabel(row.paymentMethod)}
                  {` · ${formatDay(row.createdAt)}`}
                  {row.attachment ? ' · Dekont var' : ''}
                </dt>
                <dd>{money(row.amountCents)}</dd>
              </div>
            ))}
            <dt>Ödenen</dt>
            <dd>{money(r.paidCents)}</dd>
            <dt>Kalan</dt>
            <dd className={(r.remainingCents ?? 0) > 0 ? 'svc-due' : undefined}>{money(r.remainingCents)}</dd>
          </dl>
        </section>
      )}
      {r.costsVisible && (
        <section className="svc-section svc-internal">
          <h3 className="svc-section-title">İşletme içi</h3>
          <dl className="svc-sums">
            <dt>Maliyet</dt>
            <dd>{money(r.costCents)}</dd>
            <dt>Kâr</dt>
            <dd>{money(r.profitCents)}</dd>
          </dl>
          {missing > 0 && (
            <p className="hint">
              {`${missing} parçanın alış fiyatı girilmedi.`}
              {r.profitCents === null ? ' Kâr hesaplanamıyor.' : ''}
            </p>
          )}
        </section>
      )}
    </>
  );
}
