import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function NotificationsScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Bildirimler" icon="bell" purpose="Hesap ve bakım bildirimleriniz burada listelenecek." selectedTitle={selected} />;
}
