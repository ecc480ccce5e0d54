import { useState } from 'react';
import { problemOf } from '../../foundation/api/problem';
import { useServices } from '../../foundation/app/services';
import { useShell } from '../../foundation/shell/ShellContext';
import { CopyButton } from '../../foundation/ui/CopyButton';
import { LEGAL_TEXT, SUPPORT_EMAIL, SUPPORT_PHONE, TERMS_HEADING } from './legalText';
import { isSubHeading, splitLegal } from './settingsRules';

export function NotificationsPage() {
  const { navigate } = useShell();
  return (
    <div className="page">
      <header className="page-head">
        <h2>Bildirimler</h2>
        <span className="muted">Bu bilgisayarda ayarlanacak bir bildirim seçeneği yok.</span>
      </header>
      <section className="card">
        <dl className="facts">
          <div>
            <dt>İşletme bildirimleri</dt>
            <dd>Her zaman açık · Bildirimler sayfasında</dd>
          </div>
          <div>
            <dt>Telefon bildirimleri</dt>
            <dd>Mobil uygulamadan ayarlanır</dd>
          </div>
        </dl>
        <p className="hint">Mobildeki “Aracım Bildirimleri” anahtarı yalnız araç sahibi bildirimlerinizi açıp kapatır; işletme bildirimlerini etkilemez. Bu yüzden masaüstünde bir anahtar yok.</p>
        <button type="button" className="btn btn-secondary" onClick={() => navigate({ screen: 'notifications' })}>
          Bildirimler sayfasını aç
        </button>
      </section>
    </div>
  );
}

export function SupportPage() {
  const { imports, version } = useServices();
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="page">
      <header className="page-head">
        <h2>Destek</h2>
      </header>
      <section className="card">
        <dl className="facts">
          <div>
            <dt>E-posta</dt>
            <dd>
              {SUPPORT_EMAIL} <CopyButton text={SUPPORT_EMAIL} label="E-posta" doneText="Panoya alındı" />
            </dd>
          </div>
          <div>
            <dt>Telefon</dt>
            <dd>
              {SUPPORT_PHONE} <CopyButton text={SUPPORT_PHONE} label="Telefon" doneText="Panoya alındı" />
            </dd>
          </div>
          <div>
            <dt>Sürüm</dt>
            <dd>{`${version} · Windows`}</dd>
          </div>
        </dl>
        {imports && (
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => {
              setError(null);
              imports.openSupport().catch((e: unknown) => {
                const p = problemOf(e);
                setError(p.detail ?? p.message);
              });
            }}
          >
            WhatsApp ile yazın
          </button>
        )}
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <p className="hint">Yazarken sürüm numarasını ve ekrandaki hata cümlesini eklemeniz çözümü hızlandırır.</p>
      </section>
    </div>
  );
}

const LEGAL = splitLegal(LEGAL_TEXT, TERMS_HEADING);

export function LegalPage({ which }: { which: 'terms' | 'kvkk' }) {
  const part = LEGAL[which];
  return (
    <div className="page">
      <header className="page-head">
        <h2>{which === 'terms' ? 'Kullanım Şartları' : 'Gizlilik / KVKK'}</h2>
        <span className="muted">{`Sürüm ${part.version} · ${part.date}`}</span>
      </header>
      <section className="card legal-text">
        <p className="hint">Metin, mobil uygulamadaki ve kurulumda gösterilen güncel metnin aynısıdır.</p>
        <h3 className="card-title">{part.title}</h3>
        {part.lines.map((line, i) => (isSubHeading(line) ? <h4 key={i}>{line}</h4> : <p key={i}>{line}</p>))}
      </section>
    </div>
  );
}
