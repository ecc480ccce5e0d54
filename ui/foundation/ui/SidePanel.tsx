import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { Icon } from './Icon';
import { isDialogOpen, pushLayer } from './layerStack';
import { escapeBelongsToField } from './panelStack';
import { trapTab } from './focusTrap';

export interface SidePanelProps {
  title: ReactNode;
  subtitle?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
  onClose: () => void;
  closeDisabled?: boolean;
  /**
   * A detail panel beside its list passes false: while it is the only layer the list stays
   * usable. Forms and anything stacked on another panel are modal.
   */
  modal?: boolean;
}

export function SidePanel({ title, subtitle, children, footer, onClose, closeDisabled, modal = true }: SidePanelProps) {
  const [wide, setWide] = useState(false);
  const titleId = useId();
  const root = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const disabled = useRef(closeDisabled);
  disabled.current = closeDisabled;
  const layerRef = useRef<{ isTop(): boolean } | null>(null);

  useEffect(() => {
    const layer = pushLayer(root.current!, 'panel', modal);
    layerRef.current = layer;
    // Focus moves in so the panel's title is announced; a form inside moves it on to its
    // first field right after.
    if (!root.current!.contains(document.activeElement)) heading.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.repeat || isDialogOpen() || !layer.isTop()) return;
      if (escapeBelongsToField(e.target)) return;
      e.preventDefault();
      if (!disabled.current) close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      layer.release();
    };
    // The panel joins the layer stack once, as it opened; its title takes focus only then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <aside
      ref={root}
      className={`side-panel ${wide ? 'is-wide' : ''}`}
      role="dialog"
      aria-modal={modal ? true : undefined}
      aria-labelledby={titleId}
      onKeyDown={(e) => {
        // Everything else is inert, so Tab would leave the page; it cycles inside instead.
        if (modal && !e.defaultPrevented && layerRef.current?.isTop()) trapTab(e, root.current);
      }}
    >
      <header className="side-panel-head">
        <div>
          <h2 id={titleId} ref={heading} tabIndex={-1} data-layer-title="">
            {title}
          </h2>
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
