import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function StockScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Stok" icon="box" purpose="Parça stoğunuz, alışlar, çıkışlar ve sayım düzeltmeleri burada tutulacak." selectedTitle={selected} />;
}
