import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function CustomersScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Müşteriler" icon="users" purpose="Müşterileriniz, iletişim bilgileri, araçları ve cari hesapları burada listelenecek." selectedTitle={selected} />;
}
