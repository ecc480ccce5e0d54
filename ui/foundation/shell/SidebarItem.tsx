import { Icon } from '../ui/Icon';
import type { ScreenEntry } from './screens';

interface Props {
  entry: ScreenEntry;
  current: boolean;
  expanded: boolean;
  badge: string | null;
  onClick(): void;
}

export function SidebarItem({ entry, current, expanded, badge, onClick }: Props) {
  const tip = badge ? `${entry.label} (${badge})` : entry.label;
  return (
    <li>
      <button
        type="button"
        className={`sidebar-item ${current ? 'is-current' : ''}`}
        aria-current={current ? 'page' : undefined}
        title={expanded ? undefined : tip}
        aria-keyshortcuts={entry.shortcut ? `Alt+${entry.shortcut}` : undefined}
        onClick={onClick}
      >
        <span className="sidebar-item-icon">
          <Icon name={entry.icon} />
          {badge && !expanded && <span className="badge badge-dot-count">{badge}</span>}
        </span>
        {/* Collapsed, the label is still there for a screen reader, so the name holds the badge it shows. */}
        <span className={expanded ? 'sidebar-item-label' : 'sr-only'}>{entry.label}</span>
        {expanded && badge && <span className="badge">{badge}</span>}
        {/* The shortcut is told by aria-keyshortcuts; read as text it ran into the name. */}
        {expanded && entry.shortcut && !badge && (
          <kbd className="sidebar-kbd" aria-hidden="true">
            Alt {entry.shortcut}
          </kbd>
        )}
      </button>
    </li>
  );
}
