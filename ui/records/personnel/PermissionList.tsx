import { useState } from 'react';
import { Icon } from '../../foundation/ui/Icon';
import type { PermissionGroup, PermissionItem, Scope } from './api';
import { currentScope, filterGroups, groupCounts, isLocked, isOn, LOCKED_NOTE } from './rules';

export interface PermissionListProps {
  groups: readonly PermissionGroup[];
  disabled: boolean;
  /** The template shows a scope whenever the item is on; a member sheet only when granted. */
  scopeVisible(item: PermissionItem): boolean;
  onSwitch(item: PermissionItem, on: boolean): void;
  onScope(item: PermissionItem, scope: Scope): void;
}

export function PermissionList(p: PermissionListProps) {
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<Set<string>>(() => new Set(p.groups[0] ? [p.groups[0].id] : []));
  const searching = search.trim() !== '';
  const groups = filterGroups(p.groups, search);

  const toggle = (id: string) =>
    setOpen((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });

  return (
    <div className="perm-list">
      <label className="field">
        <span className="field-label">İzin ara</span>
        <input type="search" placeholder="Yetki ara…" value={search} onChange={(e) => setSearch(e.target.value)} />
      </label>
      {groups.length === 0 && <p className="muted">Bu aramaya uygun yetki yok.</p>}
      {groups.map((g) => {
        const expanded = searching || open.has(g.id);
        const c = groupCounts(p.groups.find((x) => x.id === g.id)?.items ?? g.items);
        return (
          <section key={g.id} className="perm-group">
            <button type="button" className="perm-group-head" aria-expanded={expanded} onClick={() => toggle(g.id)}>
              <span>{g.label}</span>
              <span className="muted">{`${c.on} / ${c.all} açık`}</span>
            </button>
            {expanded && (
              <ul className="perm-items">
                {g.items.map((item) => (
                  <PermissionRow key={item.permission} item={item} disabled={p.disabled} scopeVisible={p.scopeVisible(item)} onSwitch={p.onSwitch} onScope={p.onScope} />
                ))}
              </ul>
            )}
          </section>
        );
      })}
    </div>
  );
}

function PermissionRow({ item, disabled, scopeVisible, onSwitch, onScope }: { item: PermissionItem; disabled: boolean; scopeVisible: boolean; onSwitch: PermissionListProps['onSwitch']; onScope: PermissionListProps['onScope'] }) {
  const on = isOn(item);
  const locked = isLocked(item);
  const scope = currentScope(item);
  return (
    <li className="perm-row" data-permission={item.permission}>
      <div className="perm-text">
        <span className="perm-label">{item.label}</span>
        <span className="muted perm-sub">
          {[item.roleDefaultLabel, item.overrideLabel].filter(Boolean).join(' · ')}
          {item.customized && <span className="chip chip-info">Özel yetki</span>}
        </span>
        {locked && (
          <span className="perm-locked">
            <Icon name="lock" size={14} /> Kapalı · {item.note ?? LOCKED_NOTE}
          </span>
        )}
      </div>
      {scopeVisible && item.scopeChoices && (
        <select aria-label={`${item.label} kapsamı`} value={scope ?? ''} disabled={disabled} onChange={(e) => onScope(item, e.target.value as Scope)}>
          {item.scopeChoices.map((c) => (
            <option key={c.scope} value={c.scope}>
              {c.label}
            </option>
          ))}
        </select>
      )}
      <label className="switch-field perm-switch">
        <input type="checkbox" role="switch" aria-label={item.label} checked={on} disabled={disabled || (locked && !on)} onChange={(e) => onSwitch(item, e.target.checked)} />
      </label>
    </li>
  );
}
