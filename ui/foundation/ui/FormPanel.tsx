import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode, type Ref } from 'react';
import type { Problem } from '../api/problem';
import { composeWriteMessage } from '../api/outcome';
import { ConfirmDialog } from './ConfirmDialog';
import { SidePanel } from './SidePanel';
import { Spinner } from './Spinner';

export const FORM_LEAVE_TEXT = 'Yazdığınız bilgiler kaydedilmedi. Formu kapatırsanız silinir.';

export interface FormPanelProps {
  title: string;
  subtitle?: string;
  children: ReactNode;
  submitLabel?: string;
  /** The form cannot be saved right now (its reason is shown inside); closing still works. */
  submitDisabled?: boolean;
  /** What the submit button says while a long submission runs, step by step. */
  pendingLabel?: string | null;
  pending: boolean;
  locked?: boolean;
  /** Whether the form holds input that closing would lose. */
  dirty: boolean;
  leaveText?: string;
  problem: Problem | null;
  onSubmit: () => void;
  onClose: () => void;
  /** The submit button, for a form that hands focus back to it (a held request to resend). */
  submitRef?: Ref<HTMLButtonElement>;
}

/**
 * A side panel holding one form. Enter in a single-line field and Ctrl+Enter anywhere submit;
 * a held key never submits twice, and nothing closes while a submission is pending.
 */
export function FormPanel(p: FormPanelProps) {
  const form = useRef<HTMLFormElement>(null);
  // A form opened from another one (amounts from completion) must not submit its opener.
  const formId = useId();
  const [asking, setAsking] = useState(false);
  const busy = p.pending || p.locked === true;

  // Focus goes to the first field as soon as there is one that takes it: a form whose fields wait
  // for a read (or sit in a disabled fieldset) gets it when they arrive, not never. Once focus
  // has landed, or the user has moved it anywhere but the panel's title, it is left alone.
  const placed = useRef(false);
  useEffect(() => {
    if (placed.current || !form.current) return;
    const panel = form.current.closest('.side-panel');
    const active = document.activeElement;
    const untouched = active === null || active === document.body || (active instanceof HTMLElement && active.dataset.layerTitle !== undefined && panel?.contains(active) === true);
    if (!untouched) {
      placed.current = true;
      return;
    }
    // A field that is disabled, hidden or not laid out refuses focus; the next one is tried.
    for (const el of form.current.querySelectorAll<HTMLElement>('input, textarea, select')) {
      el.focus();
      if (document.activeElement === el) {
        placed.current = true;
        return;
      }
    }
  });

  const requestClose = () => {
    if (busy) return;
    if (p.dirty) setAsking(true);
    else p.onClose();
  };

  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    if (!p.pending && p.submitDisabled !== true) p.onSubmit();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    const target = e.target as HTMLElement;
    if (e.repeat) {
      e.preventDefault();
      return;
    }
    if (e.ctrlKey || e.metaKey) {
      e.preventDefault();
      submit();
      return;
    }
    const singleLine = target instanceof HTMLInputElement && target.type !== 'radio' && target.type !== 'checkbox' && target.type !== 'button';
    if (singleLine) {
      e.preventDefault();
      submit();
    }
  };

  const showRetry = p.problem && (p.problem.kind === 'offline' || p.problem.kind === 'forbidden');
  const extra =
    p.problem?.kind === 'offline'
      ? ' Yazdıklarınız duruyor; bağlantı gelince yeniden kaydedin.'
      : p.problem?.kind === 'forbidden'
        ? ' Yetkiniz değiştiyse yeniden deneyin.'
        : '';

  return (
    <SidePanel
      title={p.title}
      subtitle={p.subtitle}
      onClose={requestClose}
      closeDisabled={busy}
      footer={
        <>
          <button type="button" className="btn btn-ghost" onClick={requestClose} disabled={busy}>
            Vazgeç
          </button>
          <button ref={p.submitRef} type="submit" form={formId} className="btn btn-primary" disabled={busy || p.submitDisabled === true}>
            {p.pending && <Spinner />}
            {p.pending ? (p.pendingLabel ?? 'Kaydediliyor…') : (p.submitLabel ?? 'Kaydet')}
          </button>
        </>
      }
    >
      <form id={formId} ref={form} className="form" onSubmit={submit} onKeyDown={onKeyDown} noValidate>
        {p.problem && (
          <div className="form-error" role="alert">
            <p>
              {composeWriteMessage(p.problem)}
              {extra}
            </p>
            {showRetry && (
              <button type="button" className="btn btn-secondary btn-small" onClick={() => submit()}>
                Yeniden dene
              </button>
            )}
          </div>
        )}
        <fieldset disabled={busy} className="form-fields">
          {p.children}
        </fieldset>
      </form>
      {asking && (
        <ConfirmDialog
          title="Değişiklikleri bırak?"
          text={p.leaveText ?? FORM_LEAVE_TEXT}
          cancelLabel="Forma dön"
          confirmLabel="Değişiklikleri bırak"
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            p.onClose();
          }}
        />
      )}
    </SidePanel>
  );
}
