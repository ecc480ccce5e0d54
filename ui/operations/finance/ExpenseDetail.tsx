import { useState } from 'react';
import { formatDateTime, formatDay } from '../../foundation/format/dates';
import { SidePanel } from '../../foundation/ui/SidePanel';
import { money } from '../../records/customers/accountRules';
import { CATEGORY_LABELS, EXPENSE_METHOD_LABELS, SUBCATEGORY_LABELS } from './expenseRules';
import { ExpenseForm } from './ExpenseForm';
import { FinanceProblem } from './FinanceProblem';
import { useExpense } from './queries';

const rateText = (bps: number) => (bps === 100 ? '%1' : bps === 1000 ? '%10' : bps === 2000 ? '%20' : `%${bps / 100}`);

/** "Gider detayı": read fresh each time it opens; expenses are not deleted from here. */
export function ExpenseDetail({ id, canWrite, onClose }: { id: string; canWrite: boolean; onClose: () => void }) {
  const detail = useExpense(id);
  const [editing, setEditing] = useState(false);
  const e = detail.data;
  const fact = (label: string, value: string | null | undefined) => (
    <div key={label}>
      <dt>{label}</dt>
      <dd>{value || '—'}</dd>
    </div>
  );
  return (
    <SidePanel
      title="Gider detayı"
      onClose={onClose}
      footer={
        canWrite && (
          <button type="button" className="btn btn-primary" disabled={!detail.isSuccess || detail.isFetching} onClick={() => setEditing(true)}>
            Düzenle
          </button>
        )
      }
    >
      {detail.isPending && <p className="muted">Yükleniyor…</p>}
      {detail.isError && <FinanceProblem noun="Gider" error={detail.error} onRetry={() => void detail.refetch()} />}
      {e && (
        <>
          <h3>{e.family === 'EQUIPMENT' ? e.name : CATEGORY_LABELS[e.category as keyof typeof CATEGORY_LABELS] ?? e.category}</h3>
          <p>
            <strong>{money(e.amountCents)}</strong> <span className="chip">{e.family === 'BASIC' ? 'Temel gider' : 'Ekipman ve diğer'}</span>
          </p>
          <dl className="rec-sums">
            {fact('Kategori', e.family === 'BASIC' ? CATEGORY_LABELS[e.category as keyof typeof CATEGORY_LABELS] : SUBCATEGORY_LABELS[e.subcategory as keyof typeof SUBCATEGORY_LABELS])}
            {e.family === 'EQUIPMENT' ? fact('Tarih', formatDay(e.occurredAt)) : fact('Kayıt zamanı', formatDateTime(e.occurredAt))}
            {e.family === 'EQUIPMENT' && e.entryMode === 'QUANTITY_UNIT_PRICE' && fact('Adet × Birim fiyat', `${e.quantity} × ${money(e.unitPriceCents ?? 0)}`)}
            {fact('Ödeme yöntemi', EXPENSE_METHOD_LABELS[e.paymentMethod as keyof typeof EXPENSE_METHOD_LABELS] ?? e.paymentMethod)}
            {e.vatRateBps !== undefined && fact('KDV', e.vatRateBps === null || e.vatRateBps === 0 ? 'Yok' : `${rateText(e.vatRateBps)} · ${money(e.vatAmountCents)}`)}
            {e.family === 'BASIC' && e.createdBy && fact('Oluşturan', e.createdBy.displayName)}
            {e.family === 'EQUIPMENT' && fact('Satıcı', e.vendor)}
            {e.family === 'EQUIPMENT' && e.subcategory === 'RENOVATION' && fact('Yapılan alan', e.workArea)}
            {e.family === 'EQUIPMENT' && e.subcategory !== 'RENOVATION' && (
              <>
                {fact('Marka / model', e.brandModel)}
                {fact('Seri numarası', e.serialNumber)}
                {fact('Garanti bitişi', e.warrantyEndsOn ? formatDay(e.warrantyEndsOn) : null)}
              </>
            )}
          </dl>
          <h4>Açıklama</h4>
          <p>{e.description || 'Açıklama yok.'}</p>
          <h4>Belge</h4>
          <p>{e.attachmentId ? 'Belge kayıtlı.' : canWrite ? 'Belge eklenmemiş. Düzenle ile eklenebilir.' : 'Belge eklenmemiş.'}</p>
        </>
      )}
      {editing && e && (
        <ExpenseForm
          basicOnly={false}
          editing={e}
          onClose={() => {
            setEditing(false);
            void detail.refetch();
          }}
        />
      )}
    </SidePanel>
  );
}
