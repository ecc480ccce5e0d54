import { useEffect, useId, useRef } from 'react';
import { groupNational, phoneFieldDigits } from '../format/phone';
import { Spinner } from '../ui/Spinner';
import type { Busy } from './SignInScreen';

interface Props {
  digits: string;
  busy: Busy;
  error: string | null;
  onDigits(d: string): void;
  onSubmit(): Promise<boolean>;
}

export function PhoneStep({ digits, busy, error, onDigits, onSubmit }: Props) {
  const field = useRef<HTMLInputElement>(null);
  const errorId = useId();
  const fieldId = useId();
  useEffect(() => field.current?.focus(), []);

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const sent = await onSubmit();
    if (!sent) field.current?.focus();
  };

  return (
    <form className="signin-step" onSubmit={submit} noValidate>
      <h1>Velmora'ya giriş yapın</h1>
      <p className="lead">Telefon numaranızla güvenli bir şekilde devam edin.</p>
      <div className="field">
        <label className="field-label" htmlFor={fieldId}>
          Telefon
        </label>
        <span className={`input-affix ${error ? 'is-invalid' : ''}`}>
          <span className="affix" aria-hidden="true">
            +90
          </span>
          <input
            ref={field}
            id={fieldId}
            type="tel"
            inputMode="tel"
            autoComplete="tel-national"
            placeholder="532 000 11 01"
            value={groupNational(digits)}
            readOnly={busy !== null}
            aria-invalid={error ? true : undefined}
            aria-describedby={error ? errorId : undefined}
            onChange={(e) => onDigits(phoneFieldDigits(e.target.value))}
          />
        </span>
        {error && (
          <span id={errorId} className="field-error">
            {error}
          </span>
        )}
      </div>
      <button type="submit" className="btn btn-primary btn-block btn-large" disabled={busy !== null}>
        {busy === 'sending' && <Spinner />}
        {busy === 'sending' ? 'Kod gönderiliyor…' : 'Giriş Yap'}
      </button>
      <p className="note">Masaüstüne şimdilik yalnızca işletme sahibi giriş yapabilir.</p>
      <div className="separator">
        <span>veya</span>
      </div>
      <div className="info-box">
        <strong>Velmora'da yeni misiniz?</strong>
        <p>Hesabınızı Kavento mobil uygulamasından oluşturun, sonra burada aynı numarayla giriş yapın.</p>
      </div>
    </form>
  );
}
