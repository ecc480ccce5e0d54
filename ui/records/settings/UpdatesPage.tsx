import { useEffect, useRef, useState } from 'react';
import { useUpdateState } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { Spinner } from '../../foundation/ui/Spinner';

export function UpdatesPage({ focusFirst }: { focusFirst: boolean }) {
  const { updates } = useServices();
  const u = useUpdateState();
  const [asking, setAsking] = useState(false);
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focusFirst) first.current?.focus();
  }, [focusFirst]);

  let title: string | null = null;
  let text: string | null = null;
  if (!u.supported) title = 'Güncellemeler kurulu masaüstü uygulamasında denetlenir.';
  else if (u.installing) [title, text] = ['Güncelleme indiriliyor ve kuruluyor…', 'Uygulama birazdan yeniden başlayacak.'];
  else if (u.installed) [title, text] = ['Güncelleme kuruldu.', 'Uygulamayı kapatıp yeniden açın.'];
  else if (u.checking) title = 'Denetleniyor…';
  else if (u.error && u.failedStep === 'install')
    [title, text] = ['Güncelleme kurulamadı.', `Uygulamanız eski sürümle çalışmaya devam ediyor; kayıtlarınız etkilenmedi. Yeniden deneyin, olmazsa destekle iletişime geçin. ${u.error}`];
  else if (u.error && u.error.startsWith('Güncelleme sunucusuna ulaşılamadı'))
    [title, text] = ['Güncelleme sunucusuna ulaşılamadı.', 'İnternet bağlantınızı kontrol edip tekrar deneyin.'];
  else if (u.error) title = u.error;
  else if (u.available)
    [title, text] = [`Yeni sürüm ${u.available} hazır.`, 'Güncelleme kurulurken Velmora kapanır ve kendiliğinden yeniden açılır. Oturumunuz korunur.'];
  else if (u.checkedOnce) title = 'Uygulamanız güncel.';

  return (
    <div className="page">
      <header className="page-head">
        <h2>Güncellemeler</h2>
        <span className="muted">Sürüm {u.currentVersion}</span>
      </header>
      <section className="card">
        {title && (
          <p className="update-status" role="status">
            {(u.checking || u.installing) && <Spinner />}
            <strong>{title}</strong>
          </p>
        )}
        {text && <p>{text}</p>}
        {u.supported && (
          <div className="form-actions start">
            {u.available && !u.installed && (
              <button ref={first} type="button" className="btn btn-primary" disabled={u.installing} onClick={() => setAsking(true)}>
                Güncelle ve yeniden başlat
              </button>
            )}
            <button ref={u.available ? undefined : first} type="button" className="btn btn-secondary" disabled={u.checking} onClick={() => void updates.check()}>
              Güncellemeleri denetle
            </button>
          </div>
        )}
      </section>
      {asking && (
        <ConfirmDialog
          title="Uygulama yeniden başlayacak"
          text="Güncelleme kurulurken Velmora kapanır ve kendiliğinden yeniden açılır. Oturumunuz korunur. Windows bir izin penceresi gösterebilir."
          note="Sunucudaki en güncel sürüm kurulur; bu, ekranda yazan sürümden daha yeni olabilir."
          confirmTone="primary"
          icon="download"
          confirmLabel="Güncelle ve yeniden başlat"
          onCancel={() => setAsking(false)}
          onConfirm={() => {
            setAsking(false);
            void updates.install();
          }}
        />
      )}
    </div>
  );
}
