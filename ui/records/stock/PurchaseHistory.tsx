import type { CardDetail } from './api';
import { DASH, microMoney, shortDay } from './display';
import { formatQuantity } from './quantity';
import { usePurchases } from './queries';

/** The card's open orders (none are kept) and the receipts that brought it in. */
export function PurchaseHistory({ card }: { card: CardDetail }) {
  const purchases = usePurchases(card.publicId);
  const items = purchases.data?.items ?? [];
  const costed = items.some((x) => x.unitCostCents !== undefined && x.unitCostCents !== null);
  return (
    <>
      <h3>Açık siparişler</h3>
      <p>Açık sipariş yok</p>
      <h3>Alış geçmişi</h3>
      {purchases.isPending ? (
        <p role="status">Yükleniyor…</p>
      ) : purchases.isError ? (
        <p role="alert">Alış geçmişi okunamadı.</p>
      ) : items.length === 0 ? (
        <p>Henüz alış yok</p>
      ) : (
        <table className="stk-table" aria-label="Alış geçmişi">
          <thead>
            <tr>
              <th>Tarih</th>
              <th>Tedarikçi</th>
              <th>Belge</th>
              <th className="num">Miktar</th>
              {costed && <th className="num">Birim alış</th>}
            </tr>
          </thead>
          <tbody>
            {items.map((x, i) => (
              <tr key={`${x.receiptPublicId}-${i}`}>
                <td>{shortDay(x.occurredOn)}</td>
                <td>{x.supplierName ?? DASH}</td>
                <td>{x.reference ?? x.documentNo ?? DASH}</td>
                <td className="num">{formatQuantity(x.quantity, card.unit)}</td>
                {costed && <td className="num">{microMoney(x.unitCostCents)}</td>}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}
