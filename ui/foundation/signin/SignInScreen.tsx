import { useEffect, useRef, useState } from 'react';
import logoUrl from '../../assets/images/logo.svg';
import { useSessionState, useUpdateState } from '../app/hooks';
import { useServices } from '../app/services';
import { LEGAL_NOTICE, SUPPORT_EMAIL, SUPPORT_PHONE } from '../operator';
import { BannerView } from './BannerView';
import { CodeStep } from './CodeStep';
import { noticeBanner, showOperationSentence, type Banner } from './messages';
import { PhoneStep } from './PhoneStep';
import { RestoreFailedView } from './RestoreFailedView';
import { RestoringView } from './RestoringView';
import { EMPTY_CODE, type CodeState } from './codeEditor';
import { signInPhone } from '../format/phone';

export const RESEND_SECONDS = 30;

export type Busy = null | 'sending' | 'signing';

export function SignInScreen() {
  const state = useSessionState();
  const { currentVersion: version } = useUpdateState();
  return (
    <div className="signin">
      <main className="signin-column">
        <img className="signin-logo" src={logoUrl} alt="Velmora" width={204} height={40} />
        <div className="signin-card">
          {state.status === 'restoring' && <RestoringView />}
          {state.status === 'restoreFailed' && <RestoreFailedView />}
          {state.status === 'signedOut' && <SignInFlow notice={state.notice} />}
        </div>
        <footer className="signin-foot">
          <p>
            Sürüm {version} · Destek: {SUPPORT_EMAIL} · {SUPPORT_PHONE}
          </p>
          <p>{LEGAL_NOTICE}</p>
        </footer>
      </main>
    </div>
  );
}

function SignInFlow({ notice }: { notice: string | null }) {
  const { gate, mode } = useServices();
  const [step, setStep] = useState<'phone' | 'code'>('phone');
  const [digits, setDigits] = useState('');
  const [written, setWritten] = useState('');
  const [code, setCode] = useState<CodeState>(EMPTY_CODE);
  const [busy, setBusy] = useState<Busy>(null);
  const [countdown, setCountdown] = useState(0);
  const [banner, setBanner] = useState<Banner | null>(null);
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [noticeShown, setNoticeShown] = useState(notice !== null);
  const busyRef = useRef<Busy>(null);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  useEffect(() => {
    if (countdown <= 0) return;
    const t = setTimeout(() => setCountdown((c) => c - 1), 1000);
    return () => clearTimeout(t);
  }, [countdown]);

  const clearMessages = () => {
    setBanner(null);
    setFieldError(null);
    setNoticeShown(false);
  };

  const show = (sentence: string) => {
    const shown = showOperationSentence(sentence);
    if ('banner' in shown) {
      setBanner(shown.banner);
      setFieldError(null);
    } else {
      setFieldError(shown.fieldError);
      setBanner(null);
    }
    return shown;
  };

  const run = async <T,>(kind: Exclude<Busy, null>, op: () => Promise<T>): Promise<T | undefined> => {
    if (busyRef.current) return undefined;
    busyRef.current = kind;
    setBusy(kind);
    try {
      return await op();
    } finally {
      busyRef.current = null;
      if (alive.current) setBusy(null);
    }
  };

  const backToPhone = (keepMessages: boolean) => {
    setStep('phone');
    setDigits('');
    setWritten('');
    setCode(EMPTY_CODE);
    setCountdown(0);
    if (!keepMessages) clearMessages();
  };

  /** Returns whether the code went out. */
  const requestCode = async (): Promise<boolean> => {
    clearMessages();
    const phone = signInPhone(digits);
    if (phone === null) {
      setFieldError('Telefon numarasını kontrol edin.');
      return false;
    }
    const result = await run('sending', () => gate.requestCode(phone));
    if (result === undefined || !alive.current) return false;
    if (result !== null) {
      show(result);
      return false;
    }
    setWritten(phone);
    setCode(EMPTY_CODE);
    setCountdown(RESEND_SECONDS);
    setStep('code');
    return true;
  };

  const resend = async () => {
    if (busyRef.current || countdown > 0) return;
    clearMessages();
    const result = await run('sending', () => gate.requestCode(written));
    if (result === undefined || !alive.current) return;
    if (result !== null) show(result);
    else {
      setCode(EMPTY_CODE);
      setCountdown(RESEND_SECONDS);
    }
  };

  const signIn = async (codeText: string): Promise<'done' | 'failed' | 'phone'> => {
    const result = await run('signing', () => gate.signIn(written, codeText));
    if (result === undefined || result === null || !alive.current) return 'done';
    const shown = show(result);
    if ('banner' in shown && shown.banner.kind === 'account') {
      backToPhone(true);
      return 'phone';
    }
    return 'failed';
  };

  const demoCode = mode === 'demo' ? '246813' : null;

  return (
    <>
      {noticeShown && notice && <BannerView banner={noticeBanner(notice)} />}
      {banner && <BannerView banner={banner} />}
      {step === 'phone' ? (
        <PhoneStep
          digits={digits}
          busy={busy}
          error={fieldError}
          onDigits={(d) => {
            setDigits(d);
            clearMessages();
          }}
          onSubmit={requestCode}
        />
      ) : (
        <CodeStep
          written={written}
          code={code}
          busy={busy}
          countdown={countdown}
          error={fieldError}
          demoCode={demoCode}
          onCode={(next) => {
            setCode(next);
            clearMessages();
          }}
          onSubmit={signIn}
          onResend={resend}
          onOtherPhone={() => backToPhone(false)}
        />
      )}
      <p className="sr-only" role="status" aria-live="polite">
        {busy === 'sending' ? 'Kod gönderiliyor…' : busy === 'signing' ? 'Giriş yapılıyor…' : ''}
      </p>
    </>
  );
}
