import { useId, type ReactNode } from 'react';

/** What a field's control must carry so its label, hint and error are read with it. */
export interface FieldControlProps {
  id: string;
  'aria-describedby'?: string;
  'aria-invalid'?: true;
}

export interface FieldProps {
  label: ReactNode;
  /** Shown under the control while there is no error, and read with it. */
  hint?: ReactNode;
  /** The field's own error; read with the control and marks it invalid. */
  error?: string | null;
  className?: string;
  /** Renders the control with the wiring it needs. */
  children: (control: FieldControlProps) => ReactNode;
}

/**
 * One labelled form control with its hint and error tied to it, so a screen reader names the
 * field and reads what is wrong with it when it takes focus. A group of buttons (a choice) uses
 * `FieldGroup` instead.
 */
export function Field({ label, hint, error, className, children }: FieldProps) {
  const id = useId();
  const hintId = `${id}-hint`;
  const errorId = `${id}-error`;
  const described = [error ? errorId : null, hint ? hintId : null].filter(Boolean).join(' ') || undefined;
  return (
    <div className={`field ${className ?? ''}`}>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      {children({ id, 'aria-describedby': described, 'aria-invalid': error ? true : undefined })}
      {hint && (
        <span id={hintId} className="field-hint">
          {hint}
        </span>
      )}
      {error && (
        <span id={errorId} className="field-error">
          {error}
        </span>
      )}
    </div>
  );
}

/** A labelled group of buttons standing for one choice, with its error tied to the group. */
export function FieldGroup({ label, error, children }: { label: ReactNode; error?: string | null; children: ReactNode }) {
  const id = useId();
  return (
    <div className="field">
      <span className="field-label" id={`${id}-label`}>
        {label}
      </span>
      <div
        className="segments"
        role="group"
        aria-labelledby={`${id}-label`}
        aria-describedby={error ? `${id}-error` : undefined}
        // Focus can be put on the group to show the error when nothing in it was chosen.
        tabIndex={error ? -1 : undefined}
        data-invalid={error ? 'true' : undefined}
      >
        {children}
      </div>
      {error && (
        <span id={`${id}-error`} className="field-error">
          {error}
        </span>
      )}
    </div>
  );
}
