import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function QuotesScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Teklifler" icon="quote" purpose="Hazırladığınız teklifler, onay durumları ve tutarları burada listelenecek." selectedTitle={selected} />;
}
