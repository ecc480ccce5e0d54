import { EmptyState } from '../ui/EmptyState';
import type { IconName } from '../ui/Icon';
import { ScreenHeader } from './ScreenHeader';
import { useShell } from './ShellContext';

interface Props {
  title: string;
  icon: IconName;
  /** What the screen will hold, in the owner's words. */
  purpose: string;
  /** Title of a record the palette or another screen asked to open. */
  selectedTitle?: string | null;
}

/** A screen whose work has not landed: it says so plainly instead of showing anything false. */
export function PendingScreen({ title, icon, purpose, selectedTitle }: Props) {
  const { model } = useShell();
  return (
    <div className="screen">
      <ScreenHeader title={title} />
      <div className="screen-body">
        {selectedTitle && (
          <div className="selected-record" role="status">
            <span className="selected-record-label">Seçili kayıt</span>
            <strong>{selectedTitle}</strong>
          </div>
        )}
        <EmptyState icon={icon} title="Bu ekran henüz hazır değil" text={`${purpose} Bu bölüm bir sonraki sürümle gelecek.`} />
        {model.query && <p className="muted center">Arama: “{model.query}”</p>}
      </div>
    </div>
  );
}
