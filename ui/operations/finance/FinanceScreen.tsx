import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function FinanceScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Finans" icon="wallet" purpose="Tahsilatlar, giderler ve aylık finans özeti burada görünecek." selectedTitle={selected} />;
}
