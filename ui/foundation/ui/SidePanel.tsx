import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Icon } from './Icon';
import { isModalOpen } from './modalStack';
import { escapeBelongsToField, isTopPanel, pushPanel } from './panelStack';

export interface SidePanelProps {
  title: ReactNode;
  subtitle?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
  /** Return false to keep the panel open (a pending or locked form). */
  onClose: () => void;
  closeDisabled?: boolean;
}

export function SidePanel({ title, subtitle, children, footer, onClose, closeDisabled }: SidePanelProps) {
  const [wide, setWide] = useState(false);
  const titleId = useId();
  const close = useRef(onClose);
  close.current = onClose;
  const disabled = useRef(closeDisabled);
  disabled.current = closeDisabled;

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const panel = pushPanel();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.repeat || isModalOpen() || !isTopPanel(panel.id)) return;
      if (escapeBelongsToField(e.target)) return;
      e.preventDefault();
      if (!disabled.current) close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      panel.release();
      if (before && document.contains(before)) before.focus();
    };
  }, []);

  return (
    <aside className={`side-panel ${wide ? 'is-wide' : ''}`} role="dialog" aria-labelledby={titleId}>
      <header className="side-panel-head">
        <div>
          <h2 id={titleId}>{title}</h2>
          {subtitle && <p className="side-panel-sub">{subtitle}</p>}
        </div>
        <div className="side-panel-tools">
          <button type="button" className="icon-btn" title={wide ? 'Daralt' : 'Genişlet'} aria-label={wide ? 'Daralt' : 'Genişlet'} onClick={() => setWide((w) => !w)}>
            <Icon name={wide ? 'minimize' : 'maximize'} />
          </button>
          <button type="button" className="icon-btn" title="Kapat" aria-label="Kapat" onClick={() => !closeDisabled && onClose()} disabled={closeDisabled}>
            <Icon name="close" />
          </button>
        </div>
      </header>
      <div className="side-panel-body">{children}</div>
      {footer && <footer className="side-panel-foot">{footer}</footer>}
    </aside>
  );
}
