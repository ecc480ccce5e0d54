import { useEffect, useRef, useState } from 'react';
import type { ActionState, PanelAction } from './panelModel';

export type ActionHandlers = Partial<Record<PanelAction, () => void>>;

/**
 * The foot buttons and the "Diğer" menu. Only actions that something here can carry out are
 * drawn, so no button is ever dead; a blocked one stays visible with its reason.
 */
export function ServiceActions({ foot, menu, handlers }: { foot: ActionState[]; menu: ActionState[]; handlers: ActionHandlers }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const shownFoot = foot.filter((a) => handlers[a.action]);
  const shownMenu = menu.filter((a) => handlers[a.action]);

  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [open]);

  const run = (a: ActionState) => {
    if (a.disabledHint) return;
    setOpen(false);
    handlers[a.action]!();
  };

  const onMenuKey = (e: React.KeyboardEvent) => {
    const items = Array.from(box.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const i = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      box.current?.querySelector<HTMLElement>('.svc-more')?.focus();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      items[(i + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length]?.focus();
    }
  };

  if (shownFoot.length === 0 && shownMenu.length === 0) return null;
  return (
    <div className="svc-actions">
      {shownFoot.map((a, i) => (
        <button key={a.action} type="button" className={`btn ${i === 0 ? 'btn-primary' : 'btn-secondary'}`} onClick={() => run(a)}>
          {a.label}
        </button>
      ))}
      {shownMenu.length > 0 && (
        <div className="svc-menu-box" ref={box} onKeyDown={onMenuKey}>
          <button
            type="button"
            className="btn btn-secondary svc-more"
            aria-haspopup="menu"
            aria-expanded={open}
            onClick={() => {
              setOpen((o) => !o);
              setTimeout(() => box.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus(), 0);
            }}
          >
            Diğer
          </button>
          {open && (
            <div className="svc-menu" role="menu">
              {shownMenu.map((a) => (
                <button
                  key={a.action}
                  type="button"
                  role="menuitem"
                  className={`svc-menu-item ${a.action === 'cancel' || a.action === 'delete' ? 'is-danger' : ''}`}
                  aria-disabled={a.disabledHint !== null}
                  title={a.disabledHint ?? undefined}
                  onClick={() => run(a)}
                >
                  {a.label}
                  {a.disabledHint && <span className="svc-menu-hint">{a.disabledHint}</span>}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
