import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function VehiclesScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Araçlar" icon="car" purpose="Araçlar, sahipleri, teknik bilgileri ve servis geçmişleri burada listelenecek." selectedTitle={selected} />;
}
