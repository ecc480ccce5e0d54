import { forwardRef, useImperativeHandle, useRef } from 'react';
import markUrl from '../../assets/images/mark.svg';
import { Icon } from '../ui/Icon';
import { SidebarItem } from './SidebarItem';
import { SidebarAccount, type AccountInfo } from './SidebarAccount';
import { useRegistry } from './registry';
import { badgeText, type ScreenEntry, type ScreenId } from './screens';

export interface SidebarHandle {
  focusSearch(): void;
  focusMenuButton(): void;
  contains(node: Node | null): boolean;
}

interface Props {
  current: ScreenId;
  collapsed: boolean;
  overlay: boolean;
  /** Counts from the screens that show one. */
  badges: Partial<Record<ScreenId, number | null>>;
  query: string;
  account: AccountInfo;
  updateVersion: string | null;
  onToggle(): void;
  onNavigate(screen: ScreenId): void;
  onQuery(q: string): void;
  onOpenPalette(): void;
  onCollapsedSearch(): void;
  onAccount(): void;
  onUpdate(): void;
}

export const Sidebar = forwardRef<SidebarHandle, Props>(function Sidebar(p, ref) {
  const nav = useRef<HTMLElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  useImperativeHandle(ref, () => ({
    focusSearch: () => search.current?.focus(),
    focusMenuButton: () => menuButton.current?.focus(),
    contains: (node) => !!node && !!nav.current?.contains(node),
  }));

  const { screens, entry: entryOf } = useRegistry();
  const expanded = !p.collapsed || p.overlay;
  const entry = entryOf(p.current);
  const main = screens.filter((s) => !s.foot);
  const foot = screens.filter((s) => s.foot);

  const groups: { title: string | null; items: ScreenEntry[] }[] = [];
  for (const s of main) {
    const last = groups[groups.length - 1];
    if (last && last.title === s.group) last.items.push(s);
    else groups.push({ title: s.group, items: [s] });
  }

  const item = (s: ScreenEntry) => (
    <SidebarItem
      key={s.id}
      entry={s}
      current={s.id === p.current}
      expanded={expanded}
      badge={badgeText(p.badges[s.id] ?? null)}
      onClick={() => p.onNavigate(s.id)}
    />
  );

  return (
    <nav ref={nav} className={`sidebar ${expanded ? 'is-expanded' : 'is-collapsed'} ${p.overlay ? 'is-overlay' : ''}`} aria-label="Ana menü">
      <div className="sidebar-brand">
        <img src={markUrl} alt="" width={28} height={28} />
        {expanded && <span className="sidebar-brand-name">Velmora</span>}
        <button
          ref={menuButton}
          type="button"
          className="icon-btn sidebar-toggle"
          onClick={p.onToggle}
          aria-label={expanded ? 'Menüyü daralt' : 'Menüyü aç'}
          title={expanded ? 'Menüyü daralt' : 'Menüyü aç'}
          aria-expanded={expanded}
        >
          <Icon name={expanded ? 'collapse' : 'menu'} />
        </button>
      </div>

      <div className="sidebar-search">
        {!expanded ? (
          <button type="button" className="icon-btn sidebar-search-icon" aria-label="Ara" title="Ara (Ctrl K)" onClick={p.onCollapsedSearch}>
            <Icon name="search" />
          </button>
        ) : entry.searchable ? (
          <label className="search-field">
            <Icon name="search" />
            <input
              ref={search}
              type="search"
              placeholder="Ara"
              aria-label="Ara"
              maxLength={200}
              value={p.query}
              onChange={(e) => p.onQuery(e.target.value)}
            />
            <kbd aria-hidden="true">Ctrl K</kbd>
          </label>
        ) : (
          <button type="button" className="search-field search-button" aria-keyshortcuts="Control+K" onClick={p.onOpenPalette}>
            <Icon name="search" />
            <span>Ara</span>
            <kbd aria-hidden="true">Ctrl K</kbd>
          </button>
        )}
      </div>

      <div className="sidebar-groups">
        {groups.map((g, i) => (
          <div className="sidebar-group" key={`${g.title ?? 'top'}-${i}`}>
            {g.title && (expanded ? <div className="sidebar-group-title">{g.title}</div> : <hr className="sidebar-divider" />)}
            <ul>{g.items.map(item)}</ul>
          </div>
        ))}
      </div>

      <div className="sidebar-foot">
        <ul>{foot.map(item)}</ul>
        <SidebarAccount account={p.account} expanded={expanded} updateVersion={p.updateVersion} onAccount={p.onAccount} onUpdate={p.onUpdate} />
      </div>
    </nav>
  );
});
