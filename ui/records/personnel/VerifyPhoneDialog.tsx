import { useMutation } from '@tanstack/react-query';
import { useEffect, useId, useState } from 'react';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { formatPhone } from '../../foundation/format/phone';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { useToast } from '../../foundation/ui/Toasts';
import type { ListedMember, Member } from './api';
import { usePersonnelClient } from './client';
import { requestMemberCode, verifyMemberCode } from './writes';

const RESEND_WAIT_S = 60;

/** What the dialog was opened after: a fresh code, a send that failed, or nothing said. */
export type CodeOrigin = 'sent' | 'notSent' | 'unknown';

export function verifyErrorText(problem: ReturnType<typeof problemOf>): { text: string; locks: boolean } {
  if (problem.kind === 'http' && problem.status === 429) return { text: 'Yeni kod istemek için biraz bekleyin.', locks: false };
  if (problem.kind === 'http' && problem.status === 400 && problem.detail) return { text: problem.detail, locks: /çok fazla/i.test(problem.detail) };
  return { text: composeWriteMessage(problem), locks: false };
}

export function VerifyPhoneDialog({ member, origin, current, onClose }: { member: Member | ListedMember; origin: CodeOrigin; current: ListedMember | null; onClose(): void }) {
  const { write } = usePersonnelClient();
  const toast = useToast();
  const [code, setCode] = useState('');
  const [error, setError] = useState<{ text: string; locks: boolean } | null>(null);
  const [lastSend, setLastSend] = useState<CodeOrigin>(origin);
  const [wait, setWait] = useState(origin === 'sent' ? RESEND_WAIT_S : 0);
  const fieldId = useId();
  const phone = formatPhone(member.phone);

  useEffect(() => {
    if (wait <= 0) return;
    const t = setTimeout(() => setWait((w) => w - 1), 1000);
    return () => clearTimeout(t);
  }, [wait]);

  const done = () => {
    toast(`Telefon doğrulandı. ${member.displayName} artık giriş yapabilir.`);
    onClose();
  };

  // Verified elsewhere (the list was refreshed while the dialog was open).
  useEffect(() => {
    if (current?.status === 'ACTIVE' && member.status === 'INVITED') done();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current?.status]);

  const verify = useMutation({
    mutationFn: () => verifyMemberCode(write!, member.membershipId, code),
    onSuccess: done,
    onError: (e) => setError(verifyErrorText(problemOf(e))),
  });
  const resend = useMutation({
    mutationFn: () => requestMemberCode(write!, member.membershipId),
    onSuccess: (sent) => {
      setLastSend(sent ? 'sent' : 'notSent');
      if (sent) setWait(RESEND_WAIT_S);
    },
    onError: (e) => setError(verifyErrorText(problemOf(e))),
  });

  const text =
    lastSend === 'sent'
      ? `Kod ${phone} numarasına gönderildi. Çalışanın daha sonra bu numarayla giriş yapabilmesi için kodu burada girin.`
      : lastSend === 'notSent' && origin === 'notSent' && !resend.isSuccess
        ? `${member.displayName} eklendi ama kod gönderilemedi.`
        : `Çalışanın telefonuna (${phone}) gönderilen kodu girin.`;
  const locked = error?.locks === true;

  return (
    <ConfirmDialog
      title="Telefonu doğrula"
      text={text}
      icon="phone"
      cancelLabel="Kapat"
      confirmLabel="Kodu Doğrula"
      confirmTone="primary"
      pending={verify.isPending}
      confirmDisabled={code.length !== 6 || locked || !write}
      error={error?.text ?? null}
      onCancel={onClose}
      onConfirm={() => {
        if (code.length === 6 && !locked && !verify.isPending) verify.mutate();
      }}
    >
      {lastSend === 'notSent' && (
        <div className="notice-band notice-warn">
          <strong>Kod gönderilemedi.</strong>
          <p>{resend.isSuccess ? 'Kod gönderilemedi. Tekrar göndermeyi deneyin.' : 'Çalışan listede “Doğrulanmadı” olarak duruyor; kodu sonra da gönderebilirsiniz.'}</p>
        </div>
      )}
      <label className="field" htmlFor={fieldId}>
        <span className="field-label">Doğrulama kodu</span>
        <input
          id={fieldId}
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={6}
          value={code}
          disabled={locked}
          onChange={(e) => {
            setCode(e.target.value.replace(/\D/g, '').slice(0, 6));
            if (error && !error.locks) setError(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && code.length === 6 && !locked && !verify.isPending) verify.mutate();
          }}
        />
      </label>
      <p className="hint">Kod 10 dakika geçerlidir.</p>
      <button type="button" className="btn btn-secondary btn-small" disabled={wait > 0 || resend.isPending || locked || !write} onClick={() => resend.mutate()}>
        {wait > 0 ? `Kodu tekrar gönder (${wait})` : 'Kodu tekrar gönder'}
      </button>
    </ConfirmDialog>
  );
}
