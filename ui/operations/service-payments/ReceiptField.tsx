import { sizeText } from './paymentRules';

export type Receipt =
  | { kind: 'none' }
  | { kind: 'keep'; name: string }
  | { kind: 'remove'; name: string }
  | { kind: 'picked'; token: string; name: string; size: number }
  | { kind: 'stored'; attachmentId: string; name: string; size: number; lost: boolean };

interface Props {
  receipt: Receipt;
  editing: boolean;
  picking: boolean;
  pickError: string | null;
  disabled: boolean;
  onPick: () => void;
  onSet: (r: Receipt) => void;
}

/** The optional payment proof: picked here, uploaded only when the payment is saved. */
export function ReceiptField({ receipt, editing, picking, pickError, disabled, onPick, onSet }: Props) {
  const what = editing ? 'Değişiklik' : 'Tahsilat';
  let text: string | null = null;
  if (receipt.kind === 'keep') text = `Mevcut dekont: ${receipt.name}`;
  else if (receipt.kind === 'remove') text = 'Dekont kaldırılacak. Kaydedince bu tahsilattan ayrılır.';
  else if (receipt.kind === 'picked') text = `${receipt.name} · ${sizeText(receipt.size)}. Seçildi. Kaydedince gönderilir.`;
  else if (receipt.kind === 'stored') {
    text = receipt.lost
      ? `${receipt.name} · ${sizeText(receipt.size)}. Yüklendi. ${editing ? 'Değişiklik' : 'Tahsilatla birlikte'} gönderildi; yanıt alınamadı.`
      : `${receipt.name} · ${sizeText(receipt.size)}. Yüklendi. ${what} henüz kaydedilmedi.`;
  }
  return (
    <div className="receipt" role="group" aria-label="Dekont">
      <span className="field-label">
        Dekont {receipt.kind === 'none' && <span className="muted">(isteğe bağlı)</span>}
      </span>
      {receipt.kind === 'none' && <span className="muted">JPEG, PNG, WebP veya PDF. En fazla 15 MB.</span>}
      {text && <span>{text}</span>}
      {picking && <span role="status">Dosya seçiliyor…</span>}
      {pickError && <span className="field-error">{pickError}</span>}
      <div className="ws-actions">
        {receipt.kind === 'none' && (
          <button type="button" className="btn btn-secondary btn-small" disabled={disabled || picking} onClick={onPick}>
            Dekont seç
          </button>
        )}
        {(receipt.kind === 'keep' || receipt.kind === 'picked') && (
          <button type="button" className="btn btn-secondary btn-small" disabled={disabled || picking} onClick={onPick}>
            Dekontu değiştir
          </button>
        )}
        {receipt.kind === 'keep' && (
          <button type="button" className="btn btn-ghost btn-small" disabled={disabled} onClick={() => onSet({ kind: 'remove', name: receipt.name })}>
            Dekontu kaldır
          </button>
        )}
        {receipt.kind === 'remove' && (
          <button type="button" className="btn btn-ghost btn-small" disabled={disabled} onClick={() => onSet({ kind: 'keep', name: receipt.name })}>
            Dekontu koru
          </button>
        )}
        {receipt.kind === 'picked' && (
          <button type="button" className="btn btn-ghost btn-small" disabled={disabled} onClick={() => onSet({ kind: 'none' })}>
            Seçimi kaldır
          </button>
        )}
      </div>
    </div>
  );
}
