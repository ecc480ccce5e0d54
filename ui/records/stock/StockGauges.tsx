import type { StockSummary } from './api';
import { moneyText } from './display';

export function StockGauges({ summary }: { summary: StockSummary | undefined }) {
  if (!summary) return null;
  const low = summary.statusCounts.LOW + summary.statusCounts.CRITICAL;
  const value = summary.stockValue;
  return (
    <div className="stk-gauges">
      <div className="card stk-gauge">
        <span className="stk-gauge-label">Parça çeşidi</span>
        <strong>{summary.cardCount}</strong>
        <span className="stk-gauge-note">katalogta kayıtlı</span>
      </div>
      <div className="card stk-gauge">
        <span className="stk-gauge-label">Stok değeri</span>
        {value ? (
          <>
            <strong>{moneyText(value.totalCents)}</strong>
            <span className="stk-gauge-note">{value.known ? 'alış maliyeti toplamı' : `${value.unknownCardCount} parçanın maliyeti bilinmiyor`}</span>
          </>
        ) : (
          <span className="stk-gauge-note">🔒 Yalnız finans yetkisi olanlar</span>
        )}
      </div>
      <div className="card stk-gauge">
        <span className="stk-gauge-label">Az stoklu parça</span>
        <strong>{low}</strong>
        {summary.statusCounts.OUT_OF_STOCK > 0 && <span className="stk-gauge-note">ayrıca {summary.statusCounts.OUT_OF_STOCK} tükendi</span>}
      </div>
    </div>
  );
}
