import type { CardDetail } from './api';
import { DASH, shortDay } from './display';
import { formatPlate } from '../../foundation/format/plate';
import { Facts } from './Facts';
import { formatQuantity } from './quantity';
import { useUsages } from './queries';

interface Props {
  card: CardDetail;
  openService(id: string): void;
}

/** Where the part went: the services it was used in, read from the card's usages. */
export function CardUsagesTab({ card, openService }: Props) {
  const usages = useUsages(card.publicId);
  const unit = card.unit;
  const items = usages.data?.items ?? [];
  return (
    <div className="stk-tab">
      <h3>Kullanım özeti</h3>
      <Facts
        rows={[
          ['Toplam kullanım', formatQuantity(usages.data?.summary.totalQuantity, unit)],
          ['Son 90 gün', `${usages.data?.summary.last90DaysServiceCount ?? 0} servis`],
          ['Aylık ortalama', formatQuantity(usages.data?.summary.monthlyAverageQuantity, unit)],
        ]}
      />
      <h3>Bu parçanın kullanıldığı servisler</h3>
      {usages.isPending ? (
        <p role="status">Yükleniyor…</p>
      ) : usages.isError ? (
        <p role="alert">Kullanımlar okunamadı.</p>
      ) : items.length === 0 ? (
        <p>Henüz kullanım yok</p>
      ) : (
        <table className="stk-table">
          <thead>
            <tr>
              <th>Servis no</th>
              <th>Plaka</th>
              <th>Şase no</th>
              <th>Araç</th>
              <th className="num">Adet</th>
              <th>Tarih</th>
            </tr>
          </thead>
          <tbody>
            {items.map((u, i) => (
              <tr key={i} data-row>
                <td>
                  {u.serviceRecordPublicId ? (
                    <button type="button" className="stk-link" aria-label={`${u.serviceNumber} servisini aç`} onClick={() => openService(u.serviceRecordPublicId!)}>
                      {u.serviceNumber}
                    </button>
                  ) : (
                    DASH
                  )}
                </td>
                <td>{u.plateNumber ? formatPlate(u.plateNumber) : DASH}</td>
                <td>{u.vin ?? DASH}</td>
                <td>{u.vehicleLabel ?? DASH}</td>
                <td className="num">{formatQuantity(u.quantity, unit)}</td>
                <td>{shortDay(u.date)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
