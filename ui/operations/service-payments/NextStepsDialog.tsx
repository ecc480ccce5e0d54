import { useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { trapTab } from '../../foundation/ui/focusTrap';
import { Icon } from '../../foundation/ui/Icon';
import { useModal } from '../../foundation/ui/useModal';

interface Props {
  summary: string;
  canPay: boolean;
  canPdf: boolean;
  pdfStatus: { text: string; bad: boolean } | null;
  onPay: () => void;
  onPdf: () => void;
  /** The reminder form for the vehicle; null where no reminder can be added. */
  onReminder: (() => void) | null;
  onClose: () => void;
}

/** Offered right after completion: the usual next things to do with the finished service. */
export function NextStepsDialog({ summary, canPay, canPdf, pdfStatus, onPay, onPdf, onReminder, onClose }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const first = useRef<HTMLButtonElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  useModal(canPay ? first : close);

  return createPortal(
    <div className="modal-backdrop">
      <div
        ref={box}
        className="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          }
          trapTab(e, box.current);
        }}
      >
        <div className="dialog-icon tone-primary">
          <Icon name="check" size={22} />
        </div>
        <div className="dialog-body">
          <h2 id={titleId} className="dialog-title">
            Servis tamamlandı
          </h2>
          <p className="dialog-text">{summary}</p>
          {pdfStatus && (
            <p className={pdfStatus.bad ? 'dialog-error' : 'dialog-status'} role="status">
              {pdfStatus.text}
            </p>
          )}
        </div>
        <div className="dialog-actions">
          <button ref={close} type="button" className="btn btn-ghost" onClick={onClose}>
            Kapat
          </button>
          {onReminder && (
            <button type="button" className="btn btn-secondary" onClick={onReminder}>
              Hatırlatma Ekle
            </button>
          )}
          {canPdf && (
            <button type="button" className="btn btn-secondary" onClick={onPdf}>
              PDF'yi Kaydet
            </button>
          )}
          {canPay && (
            <button ref={first} type="button" className="btn btn-primary" onClick={onPay}>
              Tahsilat Ekle
            </button>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
