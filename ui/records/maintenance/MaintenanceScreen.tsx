import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function MaintenanceScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Bakım" icon="calendar" purpose="Yaklaşan bakımlar ve müşteri hatırlatmaları burada planlanacak." selectedTitle={selected} />;
}
