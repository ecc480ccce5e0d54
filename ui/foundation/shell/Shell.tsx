import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { refreshAfterNavigation } from '../cache/queryClient';
import { useMe, useSession, useUpdateState } from '../app/hooks';
import { useServices } from '../app/services';
import { initialsOf } from '../format/text';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { isModalOpen } from '../ui/modalStack';
import { Palette } from './Palette';
import { ScreenHost } from './ScreenHost';
import { ShellContext, type ShellApi } from './ShellContext';
import { Sidebar, type SidebarHandle } from './Sidebar';
import { cleanQuery, initialModel, LEAVE_DEFAULT_TEXT, navigate as applyNavigation, needsLeaveConfirm, type Dirty, type HomeRequest, type Navigation, type ScreenModel } from './screenModel';
import { FormHost, homeRequestFor, type OpenedForm } from './FormHost';
import { FormRequestContext, type OpenForm } from './forms';
import { useRegistry } from './registry';
import type { ScreenId } from './screens';
import { useSidebar } from './useSidebar';
import { SkipLink } from './SkipLink';
import { useScreenFocus } from './useScreenFocus';

export function Shell() {
  const services = useServices();
  const registry = useRegistry();
  const session = useSession();
  const me = useMe();
  const update = useUpdateState();
  const [model, setModel] = useState<ScreenModel>(initialModel);
  const [pendingLeave, setPendingLeave] = useState<Navigation | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const sidebarRef = useRef<SidebarHandle>(null);
  const modelRef = useRef(model);
  modelRef.current = model;

  const userId = services.mode === 'demo' ? 'demo-user' : (me.data?.user.id ?? null);
  const sidebar = useSidebar(userId);
  // The registry never changes while the program runs, so these calls keep their order.
  const badges: Partial<Record<ScreenId, number | null>> = {};
  for (const s of registry.screens) if (s.useBadge) badges[s.id] = s.useBadge();
  // Asked-for forms stack: the vehicle form asked for by the start form may itself ask for the
  // customer form, and the one underneath must keep its input and its way back.
  const [forms, setForms] = useState<{ id: number; form: OpenedForm }[]>([]);
  const nextFormId = useRef(0);

  const navigate = useCallback(
    (to: Navigation) => {
      sidebar.setOverlay(false);
      if (needsLeaveConfirm(modelRef.current, to.screen)) setPendingLeave(to);
      else setModel((m) => applyNavigation(m, to));
    },
    [sidebar],
  );

  const openForm = useCallback<OpenForm>(
    (kind, request, onCreated) => {
      const opened = { kind, request, onCreated } as OpenedForm;
      if (registry.forms[kind]) {
        const id = ++nextFormId.current;
        setForms((open) => [...open, { id, form: opened }]);
      }
      else navigate({ screen: 'home', open: { home: homeRequestFor(opened) } });
    },
    [navigate, registry],
  );
  const onHomeRequest = (request: HomeRequest) => {
    if (request.kind === 'start') navigate({ screen: 'home', open: { home: request } });
    else {
      const { kind, ...rest } = request;
      openForm(kind, rest);
    }
  };

  useScreenFocus(model.openCounter, registry.entry(model.screen).label);

  useEffect(() => {
    if (model.openCounter > 0) void refreshAfterNavigation(services.queryClient);
  }, [model.openCounter, services.queryClient]);

  // Stable callbacks: screens hold them in effects, and a new identity would read as a change.
  // The ref is updated at once as well: a shortcut pressed right after typing must already
  // see the screen as dirty, before React renders again.
  const reportDirty = useCallback((dirty: Dirty, text?: string | null) => {
    const dirtyText = text ?? null;
    modelRef.current = { ...modelRef.current, dirty, dirtyText };
    setModel((m) => (m.dirty === dirty && m.dirtyText === dirtyText ? m : { ...m, dirty, dirtyText }));
  }, []);
  const setQuery = useCallback((q: string) => setModel((m) => ({ ...m, query: cleanQuery(q) })), []);
  const openPalette = useCallback(() => setPaletteOpen(true), []);
  const api = useMemo<ShellApi>(() => ({ model, navigate, reportDirty, setQuery, openPalette }), [model, navigate, reportDirty, setQuery, openPalette]);

  // Window-level keys; a modal dialog or a held key silences them.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.repeat || isModalOpen() || e.isComposing) return;
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        sidebar.setOverlay(false);
        setPaletteOpen(true);
      } else if (e.altKey && !e.ctrlKey && !e.metaKey && /^Digit[0-9]$/.test(e.code)) {
        const target = registry.byShortcut(e.code.slice(5));
        if (target) {
          e.preventDefault();
          navigate({ screen: target.id });
        }
      } else if (e.key === 'Escape' && sidebar.overlay) {
        sidebar.setOverlay(false);
        sidebarRef.current?.focusMenuButton();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [navigate, sidebar, registry]);

  // The overlay closes on any press outside it.
  useEffect(() => {
    if (!sidebar.overlay) return;
    const onDown = (e: PointerEvent) => {
      if (!sidebarRef.current?.contains(e.target as Node)) sidebar.setOverlay(false);
    };
    window.addEventListener('pointerdown', onDown, true);
    return () => window.removeEventListener('pointerdown', onDown, true);
  }, [sidebar]);

  const name = me.data?.user.fullName || session?.name || (services.mode === 'demo' ? 'Demo kullanıcı' : '');
  const account = {
    initials: initialsOf(name),
    name: name || 'Hesabım',
    role: services.mode === 'demo' ? 'Sahip · Demo veri' : 'Sahip',
  };

  const leaveText = model.dirtyText ?? LEAVE_DEFAULT_TEXT;
  const canWrite = services.apiWrite !== null;

  return (
    <ShellContext.Provider value={api}>
      <FormRequestContext.Provider value={openForm}>
        <div className={`shell ${sidebar.collapsed ? 'has-rail' : 'has-sidebar'}`}>
          <SkipLink />
          <Sidebar
            ref={sidebarRef}
            current={model.screen}
            collapsed={sidebar.collapsed}
            overlay={sidebar.overlay}
            badges={badges}
            query={model.query}
            account={account}
            updateVersion={update.available}
            onToggle={sidebar.toggle}
            onNavigate={(screen) => navigate({ screen })}
            onQuery={api.setQuery}
            onOpenPalette={() => setPaletteOpen(true)}
            onCollapsedSearch={() => {
              if (registry.entry(model.screen).searchable) {
                sidebar.setOverlay(true);
                setTimeout(() => sidebarRef.current?.focusSearch(), 0);
              } else setPaletteOpen(true);
            }}
            onAccount={() => navigate({ screen: 'settings', settings: { accountPage: true, fresh: 1 } })}
            onUpdate={() => navigate({ screen: 'settings', settings: { focusUpdates: true, fresh: 1 } })}
          />
          <main className="screen-area" id="main" tabIndex={-1}>
            <ScreenHost model={model} />
          </main>
        </div>
        {paletteOpen && (
          <Palette
            canWrite={canWrite}
            canStartService={canWrite && services.files !== null}
            onClose={() => setPaletteOpen(false)}
            onOpenRecord={(screen, id) => navigate({ screen, selectedId: id })}
            onOpenScreen={(screen) => navigate({ screen })}
            onHomeRequest={onHomeRequest}
          />
        )}
        {pendingLeave && (
          <ConfirmDialog
            title="Değişiklikleri bırak?"
            text={leaveText}
            confirmLabel="Değişiklikleri bırak"
            cancelLabel="Vazgeç"
            onCancel={() => setPendingLeave(null)}
            onConfirm={() => {
              const to = pendingLeave;
              setPendingLeave(null);
              setModel((m) => applyNavigation({ ...m, dirty: false }, to));
            }}
          />
        )}
        {forms.map(({ id, form }) => (
          <FormHost key={id} form={form} handlers={registry.forms} onClose={() => setForms((open) => open.filter((f) => f.id !== id))} />
        ))}
      </FormRequestContext.Provider>
    </ShellContext.Provider>
  );
}
