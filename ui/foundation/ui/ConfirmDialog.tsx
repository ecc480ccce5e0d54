import { useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Icon, type IconName } from './Icon';
import { useModal } from './useModal';
import { trapTab } from './focusTrap';
import { Spinner } from './Spinner';

export interface ConfirmDialogProps {
  title: string;
  text?: ReactNode;
  note?: ReactNode;
  status?: ReactNode;
  children?: ReactNode;
  /** The composed sentence of the last failure. */
  error?: string | null;
  icon?: IconName;
  cancelLabel?: string;
  confirmLabel: string;
  confirmTone?: 'danger' | 'primary' | 'plain';
  middle?: { label: string; onClick: () => void };
  pending?: boolean;
  /** The confirm button waits for input the dialog asks for. */
  confirmDisabled?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(p: ConfirmDialogProps) {
  const box = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const textId = useId();
  const pendingRef = useRef(p.pending);
  pendingRef.current = p.pending;
  const onCancel = useRef(p.onCancel);
  onCancel.current = p.onCancel;

  useModal(cancel);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      e.preventDefault();
      if (!pendingRef.current) onCancel.current();
    }
    trapTab(e, box.current);
  };

  const tone = p.confirmTone ?? 'danger';
  return createPortal(
    <div className="modal-backdrop">
      <div
        ref={box}
        className="dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={p.text ? textId : undefined}
        onKeyDown={onKeyDown}
      >
        <div className={`dialog-icon tone-${tone}`}>
          <Icon name={p.icon ?? (tone === 'danger' ? 'alert' : 'info')} size={22} />
        </div>
        <div className="dialog-body">
          <h2 id={titleId} className="dialog-title">
            {p.title}
          </h2>
          {p.text && (
            <p id={textId} className="dialog-text">
              {p.text}
            </p>
          )}
          {p.note && <p className="dialog-note">{p.note}</p>}
          {p.children}
          {p.status && (
            <p className="dialog-status" role="status">
              {p.status}
            </p>
          )}
          {p.error && (
            <p className="dialog-error" role="alert">
              {p.error}
            </p>
          )}
        </div>
        <div className="dialog-actions">
          <button ref={cancel} type="button" className="btn btn-ghost" onClick={p.onCancel} disabled={p.pending}>
            {p.cancelLabel ?? 'Vazgeç'}
          </button>
          {p.middle && (
            <button type="button" className="btn btn-secondary" onClick={p.middle.onClick} disabled={p.pending}>
              {p.middle.label}
            </button>
          )}
          <button type="button" className={`btn btn-${tone}`} onClick={p.onConfirm} disabled={p.pending || p.confirmDisabled}>
            {p.pending && <Spinner />}
            {p.confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
