import { demoCustomer } from '../../records/customers/demo';
import { demoVehicle } from '../../records/vehicles/demo';
import { DEMO_QUOTES } from '../quotes/demo';
import { DEMO_SERVICES } from '../services/demo';
import { DEMO_RECEIVABLES, DEMO_SHOP } from './demo';
import { formatMoney, kurus } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { statusWord } from '../../foundation/format/status';
import { formatDayTime } from '../../foundation/format/dates';

/** What the sample workshop looks like at a glance; shown only outside the program. */
export function DemoSummary({ shopName }: { shopName: string }) {
  const open = DEMO_SERVICES.filter((s) => s.status === 'IN_PROGRESS');
  const waiting = DEMO_QUOTES.filter((q) => q.status === 'WAITING');
  const owed = kurus(DEMO_RECEIVABLES.reduce((sum, r) => sum + r.remainingCents, 0));
  return (
    <>
      <div className="demo-ribbon" role="note">
        <strong>Demo veri</strong> · {shopName}, {DEMO_SHOP.province}. Gösterilen kayıtlar örnektir; hiçbir istek gönderilmez.
      </div>
      <div className="kpi-row">
        <div className="kpi">
          <span className="kpi-label">Bugün tahsil edilen</span>
          <span className="kpi-value">{formatMoney(DEMO_SHOP.collectedTodayCents)}</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Açık servis</span>
          <span className="kpi-value">{open.length}</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Onay bekleyen teklif</span>
          <span className="kpi-value">{waiting.length}</span>
        </div>
        <div className="kpi">
          <span className="kpi-label">Bekleyen alacak</span>
          <span className="kpi-value">{formatMoney(owed)}</span>
          <span className="kpi-foot">{DEMO_RECEIVABLES.length} müşteri</span>
        </div>
      </div>
      <section className="card">
        <header className="card-head">
          <h2>Açık servisler</h2>
        </header>
        <table className="table">
          <thead>
            <tr>
              <th>Servis</th>
              <th>Plaka</th>
              <th>Müşteri</th>
              <th>Açılış</th>
              <th>Durum</th>
              <th className="num">Tutar</th>
            </tr>
          </thead>
          <tbody>
            {open.map((s) => {
              const v = demoVehicle(s.vehicleId);
              return (
                <tr key={s.publicId}>
                  <td>
                    <span className="strong">{s.title}</span>
                    <span className="sub mono">{s.number}</span>
                  </td>
                  <td className="mono">{formatPlate(v?.plate)}</td>
                  <td>{v ? demoCustomer(v.customerId)?.name : '—'}</td>
                  <td>{formatDayTime(s.openedAt)}</td>
                  <td>
                    <span className="chip chip-info">{statusWord(s.status)}</span>
                  </td>
                  <td className="num">{formatMoney(s.totalCents)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>
    </>
  );
}
