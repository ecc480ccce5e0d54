import { useState } from 'react';
import { istanbulDay } from '../../foundation/format/dates';
import { money } from '../../records/customers/accountRules';
import { FinanceProblem } from './FinanceProblem';
import { useSeries } from './queries';
import { overdue, previousMonthStart, summaryLines, type Receivable } from './rules';
import { Segments } from '../../foundation/ui/Segments';

type Choice = 'MONTH' | 'LAST_MONTH' | 'YEAR';

/** "Finansal Özet": a month or the year from the service's monthly figures, with derived lines. */
export function SummaryTab({ commercial, rows }: { commercial: boolean; rows: Receivable[] | null }) {
  const [choice, setChoice] = useState<Choice>('MONTH');
  const today = istanbulDay(new Date());
  const target = choice === 'LAST_MONTH' ? previousMonthStart(today) : today;
  const series = useSeries(Number(target.slice(0, 4)));
  const s = series.data;
  const figures = s ? (choice === 'YEAR' ? s.totals : s.months.find((m) => m.month === target.slice(0, 7))) : undefined;
  const l = figures ? summaryLines(figures) : null;
  const label = s ? (choice === 'YEAR' ? String(s.year) : `${s.months.find((m) => m.month === target.slice(0, 7))?.label ?? ''} ${s.year}`) : '';
  const late = rows ? overdue(rows) : null;
  const line = (name: string, value: number, note?: string, negative = false) => (
    <div className="fin-line" key={name}>
      <dt>
        {name}
        {note && <span className="muted"> {note}</span>}
      </dt>
      <dd className={negative && value < 0 ? 'fin-negative' : undefined}>{money(value)}</dd>
    </div>
  );
  return (
    <section className="fin-tab" aria-label="Finansal Özet">
      <Segments
        label="Dönem"
        options={[
          ['MONTH', 'Bu ay'],
          ['LAST_MONTH', 'Geçen ay'],
          ['YEAR', 'Bu yıl'],
        ] as const}
        value={choice}
        onChange={setChoice}
      />
      {series.isPending && <p className="muted">Yükleniyor…</p>}
      {series.isError && <FinanceProblem noun="Finansal özet" error={series.error} onRetry={() => void series.refetch()} />}
      {l && (
        <>
          <h3>Satışlar · tamamlanan servisler</h3>
          <dl>
            {line('Servis tutarı', l.salesNet, 'KDV hariç')}
            {line('KDV', l.salesVat)}
            {line('Toplam satış', l.salesTotal)}
          </dl>
          <h3>Tahsilatlar · ödeme tarihine göre</h3>
          <dl>
            {l.methods.map((m) => line(m.label, m.cents))}
            {line('Toplam tahsilat', l.collected)}
          </dl>
          {rows && late && (
            <>
              <h3>Alacaklar</h3>
              <dl>
                {line('Bekleyen tahsilat', rows.reduce((n, r) => n + r.remaining, 0), 'bugün itibarıyla')}
                {line('60 günü geçen', late.cents, `${late.customers} müşteri`)}
              </dl>
            </>
          )}
          <h3>Giderler</h3>
          <dl>
            {line('Temel giderler', l.basic, `${l.basicCount} kayıt`)}
            {line('İşletme ekipmanı ve diğer', l.equipment, `${l.equipmentCount} kayıt · alış gününe göre`)}
            {line('Toplam gider', l.expenses)}
          </dl>
          <h3>KDV</h3>
          <dl>
            {line('Satışlardan hesaplanan', l.salesVat)}
            {line('Giderlerde ödenen', l.expenseVat, `KDV’si girilen ${l.withVatCount} giderde`)}
            {line('Fark', l.vatDifference, l.withoutVatCount > 0 ? `KDV’si girilmemiş ${l.withoutVatCount} gider hariç` : undefined, true)}
          </dl>
          <h3>Sonuç</h3>
          <dl>
            {commercial ? (
              line('Servis kârı', l.profit, `satış eksi maliyet${l.missingCost > 0 ? ` · maliyeti eksik ${l.missingCost} servis kâra katılmadı` : ''}`, true)
            ) : (
              <div className="fin-line">
                <dt>Servis kârı</dt>
                <dd>Yalnız yetkili roller</dd>
              </div>
            )}
          </dl>
          <h3>Para girişi ve çıkışı</h3>
          <dl>
            {line('Giren', l.cashIn, 'bütün ödeme yöntemleri')}
            {line('Çıkan', l.cashOut, 'gider ödemeleri', true)}
            {line('Net', l.net, undefined, true)}
          </dl>
          <p className="hint">
            Satışlar servisin tamamlandığı güne, tahsilatlar ödeme gününe, giderler kayıt ya da alış gününe göre döneme girer. Ekipman alımı tutarın tamamıyla gider yazılır; amortisman hesaplanmaz. Kasa ve banka bakiyesi tutulmaz. Bu bir yönetim özetidir; resmî muhasebe kaydının yerini tutmaz.
          </p>
          <p className="fin-foot">{label}</p>
        </>
      )}
    </section>
  );
}
