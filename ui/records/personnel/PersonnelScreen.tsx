import { PendingScreen } from '../../foundation/shell/PendingScreen';
import { useSelectedTitle } from '../../foundation/shell/useSelectedTitle';

export default function PersonnelScreen() {
  const selected = useSelectedTitle();
  return <PendingScreen title="Personel" icon="badge" purpose="Personeliniz, yetkileri ve mesai kayıtları burada yönetilecek." selectedTitle={selected} />;
}
