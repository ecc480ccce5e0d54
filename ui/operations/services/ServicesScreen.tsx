import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function ServicesScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Servisler" icon="wrench" purpose="Açık ve tamamlanan servis kayıtları, kalemleri ve tahsilatları burada yönetilecek." selectedTitle={selected} />;
}
