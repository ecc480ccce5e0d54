import { useEffect, useState } from 'react';
import { useMe, useSession } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import type { ApiEnvironment } from '../../foundation/api/environment';
import { formatPhone } from '../../foundation/format/phone';
import { ProblemView } from '../../foundation/ui/ProblemView';
import { problemOf } from '../../foundation/api/problem';
import { NameForm } from './NameForm';

const ROLE_LABEL: Record<string, string> = { OWNER: 'Sahip', MANAGER: 'Yönetici', ADVISOR: 'Danışman', MECHANIC: 'Personel' };

export function AccountPage({ onSignOut }: { onSignOut(): void }) {
  const { mode, apiWrite, environment } = useServices();
  const session = useSession();
  const me = useMe();
  const [editing, setEditing] = useState(false);
  const [env, setEnv] = useState<ApiEnvironment>('unknown');
  useEffect(() => {
    let live = true;
    void environment.then((e) => live && setEnv(e));
    return () => {
      live = false;
    };
  }, [environment]);

  const user = me.data?.user;
  const role = me.data?.membership?.role ?? (mode === 'demo' || session ? 'OWNER' : null);
  const name = user?.fullName || session?.name || (mode === 'demo' ? 'Demo kullanıcı' : '—');
  const phone = user?.phone ? formatPhone(user.phone) : (session?.phone ?? '—');
  const canEditName = apiWrite !== null && user?.emailVerified === true;

  return (
    <div className="page">
      <header className="page-head">
        <h2>Hesabım</h2>
        <span className="chip">{role ? (ROLE_LABEL[role] ?? '—') : '—'}</span>
      </header>
      {me.isError && <ProblemView problem={problemOf(me.error)} onRetry={() => void me.refetch()} />}

      <section className="card">
        <h3 className="card-title">Kişisel bilgiler</h3>
        {editing && me.data ? (
          <NameForm me={me.data} onDone={() => setEditing(false)} />
        ) : (
          <dl className="facts">
            <div>
              <dt>Ad soyad</dt>
              <dd>
                {name}
                {canEditName && (
                  <button type="button" className="link-btn" onClick={() => setEditing(true)}>
                    Düzenle
                  </button>
                )}
              </dd>
            </div>
            <div>
              <dt>Telefon</dt>
              <dd>{phone}</dd>
            </div>
            <div>
              <dt>E-posta</dt>
              <dd>
                {user?.email ?? '—'}
                {user && <span className={`chip ${user.emailVerified ? 'chip-good' : ''}`}>{user.emailVerified ? 'Doğrulandı' : 'Doğrulanmadı'}</span>}
              </dd>
            </div>
            <div>
              <dt>İşletme</dt>
              <dd>{me.data?.shop?.name ?? (mode === 'demo' ? 'Kuzey Oto Servis' : '—')}</dd>
            </div>
          </dl>
        )}
        {user && !user.emailVerified && <p className="hint">Ad soyadı değiştirmek için önce e-posta adresinizi mobil uygulamadan doğrulayın.</p>}
        <p className="hint">Telefon ve e-posta değişikliği Velmora Kavento mobil uygulamasından yapılır.</p>
      </section>

      <section className="card">
        <h3 className="card-title">Giriş ve güvenlik</h3>
        <dl className="facts">
          <div>
            <dt>Giriş yöntemi</dt>
            <dd>Telefon ve doğrulama kodu</dd>
          </div>
          <div>
            <dt>Bu bilgisayar</dt>
            <dd>Oturum açık</dd>
          </div>
          {env === 'preview' && (
            <div>
              <dt>Ortam</dt>
              <dd>Preview (test)</dd>
            </div>
          )}
        </dl>
      </section>

      <section className="card">
        <h3 className="card-title">Hesabı silme</h3>
        <p>Hesap ve işletme silme Velmora Kavento mobil uygulamasından, Ayarlar › Hesap ve İşletme Silme Ayarları ekranından yapılır.</p>
      </section>

      <section className="card">
        <h3 className="card-title">Oturumu kapat</h3>
        <p>Bu cihazdaki oturumunuz kapanır. Verileriniz silinmez.</p>
        <button type="button" className="btn btn-danger-outline" onClick={onSignOut}>
          Çıkış Yap
        </button>
      </section>
    </div>
  );
}
