import { useEffect, useId, useRef } from 'react';
import { Spinner } from '../ui/Spinner';
import { CODE_LENGTH, type CodeState } from './codeEditor';
import { CodeInput, type CodeInputHandle } from './CodeInput';
import type { Busy } from './SignInScreen';

interface Props {
  written: string;
  code: CodeState;
  busy: Busy;
  countdown: number;
  error: string | null;
  demoCode: string | null;
  onCode(next: CodeState): void;
  onSubmit(code: string): Promise<'done' | 'failed' | 'phone'>;
  onResend(): void;
  onOtherPhone(): void;
}

export function CodeStep(p: Props) {
  const input = useRef<CodeInputHandle>(null);
  const errorId = useId();
  useEffect(() => input.current?.focus(), []);

  const submit = async (code: string) => {
    if (p.busy) return;
    if (code.length < CODE_LENGTH) {
      input.current?.focus();
      return;
    }
    const outcome = await p.onSubmit(code);
    if (outcome === 'failed') input.current?.focus();
  };

  const change = (next: CodeState) => {
    if (p.busy) return;
    p.onCode(next);
    // The sixth digit is the user's "go".
    if (next.code.length === CODE_LENGTH && next.code !== p.code.code) void submit(next.code);
  };

  const national = p.written.replace(/^0/, '');
  const resendLabel = p.countdown > 0 ? `Yeni kod gönder · ${p.countdown} sn` : 'Yeni kod gönder';

  return (
    <form
      className="signin-step"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void submit(p.code.code);
      }}
    >
      <h1>Doğrulama kodu</h1>
      <p className="lead">+90 {national} numaralı telefonunuza gelen 6 haneli kodu girin. Kodun süresi sınırlıdır.</p>
      {p.demoCode && <p className="demo-hint">Demo: kod {p.demoCode}. SMS gönderilmez.</p>}
      <CodeInput ref={input} value={p.code} disabled={p.busy !== null} errorId={p.error ? errorId : null} onChange={change} onEnter={() => void submit(p.code.code)} />
      {p.error && (
        <p id={errorId} className="field-error" role="alert">
          {p.error}
        </p>
      )}
      <button type="button" className="link-btn" onClick={p.onResend} disabled={p.busy !== null || p.countdown > 0}>
        {resendLabel}
      </button>
      <button type="submit" className="btn btn-primary btn-block btn-large" disabled={p.busy !== null}>
        {p.busy && <Spinner />}
        {p.busy === 'sending' ? 'Kod gönderiliyor…' : p.busy === 'signing' ? 'Giriş yapılıyor…' : 'Giriş Yap'}
      </button>
      <div className="signin-options">
        <button type="button" className="link-btn" disabled>
          E-posta ile doğrulama kodu al (yakında)
        </button>
        <button type="button" className="link-btn" onClick={p.onOtherPhone} disabled={p.busy !== null}>
          Başka telefon ile giriş yap
        </button>
      </div>
    </form>
  );
}
