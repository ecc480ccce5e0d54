import { Icon } from '../ui/Icon';

export interface AccountInfo {
  initials: string;
  name: string;
  role: string;
}

interface Props {
  account: AccountInfo;
  expanded: boolean;
  updateVersion: string | null;
  onAccount(): void;
  onUpdate(): void;
}

export function SidebarAccount({ account, expanded, updateVersion, onAccount, onUpdate }: Props) {
  return (
    <div className="sidebar-account">
      {updateVersion && expanded && (
        <button type="button" className="update-row" onClick={onUpdate}>
          <Icon name="download" size={16} />
          <span>Yeni sürüm hazır</span>
        </button>
      )}
      {/* Named by what it shows (name and role), then where it leads. */}
      <button type="button" className="account-btn" onClick={onAccount} title={expanded ? 'Hesabım' : `${account.name} · ${account.role}`}>
        <span className="avatar" aria-hidden="true">
          {account.initials || '?'}
          {updateVersion && <span className="update-dot" title={`Yeni sürüm ${updateVersion}`} />}
        </span>
        <span className={expanded ? 'account-text' : 'sr-only'}>
          <span className="account-name">{account.name}</span>
          <span className="account-role">{account.role}</span>
        </span>
        <span className="sr-only">Hesabım</span>
      </button>
    </div>
  );
}
