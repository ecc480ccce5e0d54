import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function ReportsScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Raporlar" icon="chart" purpose="Günlük ve aylık raporlar burada görünecek." selectedTitle={selected} />;
}
