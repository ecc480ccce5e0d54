import { Spinner } from '../ui/Spinner';

export function RestoringView() {
  return (
    <div className="signin-step signin-centered" role="status">
      <Spinner />
      <h1>Oturum açılıyor…</h1>
      <p className="lead">Kayıtlı oturumunuz denetleniyor.</p>
    </div>
  );
}
