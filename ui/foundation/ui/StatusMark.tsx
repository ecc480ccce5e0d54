import { Icon } from './Icon';

/**
 * A state shown by icon and by word together ("Tamam", "Eksik"), so it does not depend on
 * colour or on the icon being seen.
 */
export function StatusMark({ ok, okText = 'Tamam', missingText = 'Eksik' }: { ok: boolean; okText?: string; missingText?: string }) {
  return (
    <span className={`status-mark ${ok ? 'is-ok' : 'is-missing'}`}>
      <Icon name={ok ? 'check' : 'alert'} className="check-mark" />
      <span className="status-mark-text">{ok ? okText : missingText}</span>
    </span>
  );
}
