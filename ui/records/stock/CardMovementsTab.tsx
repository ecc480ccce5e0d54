import { useState } from 'react';
import { Tabs } from '../../foundation/ui/Tabs';
import type { CardDetail } from './api';
import { CorrectionForm } from './CorrectionForm';
import { CATEGORY_LABEL, documentText, shortDay } from './display';
import { formatQuantity } from './quantity';
import { useMovements } from './queries';

type Chip = '' | 'IN' | 'OUT' | 'COUNT';

interface Props {
  card: CardDetail;
  counting: boolean;
  onCounting(on: boolean): void;
  onDirty(dirty: boolean): void;
}

export function CardMovementsTab({ card, counting, onCounting, onDirty }: Props) {
  const [chip, setChip] = useState<Chip>('');
  const pages = useMovements(card.publicId, chip);
  // The chip counts come from the first read and stay put while switching between chips.
  const [counts, setCounts] = useState<Record<string, number> | null>(null);
  const first = pages.data?.pages[0]?.counts;
  if (first && counts === null) setCounts(first);
  const shown = counts ?? first;
  const rows = pages.data?.pages.flatMap((p) => p.items) ?? [];
  const chips = [
    { id: '' as Chip, label: `Tümü${shown ? ` (${shown.ALL})` : ''}` },
    { id: 'IN' as Chip, label: `Giriş${shown ? ` (${shown.IN})` : ''}` },
    { id: 'OUT' as Chip, label: `Çıkış${shown ? ` (${shown.OUT})` : ''}` },
    { id: 'COUNT' as Chip, label: `Sayım${shown ? ` (${shown.COUNT})` : ''}` },
  ];
  return (
    <div className="stk-tab">
      {counting && (
        <CorrectionForm
          card={card}
          onDirty={onDirty}
          onDone={() => {
            setCounts(null);
            onCounting(false);
          }}
        />
      )}
      <Tabs label="Hareket türü" tabs={chips} value={chip} onChange={(id) => setChip(id as Chip)} className="stk-chips" />
      {pages.isPending ? (
        <p role="status">Yükleniyor…</p>
      ) : rows.length === 0 ? (
        <p>Henüz stok hareketi yok.</p>
      ) : (
        <table className="stk-table">
          <thead>
            <tr>
              <th>Tarih</th>
              <th>Tür</th>
              <th className="num">Miktar</th>
              <th>Belge / Servis no</th>
              <th className="num">Bakiye</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((m) => (
              <tr key={m.publicId}>
                <td>{shortDay(m.occurredOn)}</td>
                <td>{CATEGORY_LABEL[m.category]}</td>
                <td className="num">{formatQuantity(m.quantity, card.unit, true)}</td>
                <td>{documentText(m.document)}</td>
                <td className="num">{formatQuantity(m.balanceAfter, card.unit)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {pages.hasNextPage && (
        <button type="button" className="btn btn-secondary" onClick={() => void pages.fetchNextPage()} disabled={pages.isFetchingNextPage}>
          Daha fazla göster
        </button>
      )}
    </div>
  );
}
