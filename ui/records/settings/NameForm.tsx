import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { meKey, useScope } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import type { Me } from '../../foundation/api/me';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { useShell } from '../../foundation/shell/ShellContext';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { updateProfile } from './mutations';
import { nameErrors, splitName, type NameValues } from './validators';

const LEAVE_TEXT = 'Hesabım kaydedilmemiş değişiklikler var. Sayfadan çıkarsanız kaybolur.';

export function NameForm({ me, onDone }: { me: Me; onDone(): void }) {
  const { apiWrite } = useServices();
  const { reportDirty } = useShell();
  const toast = useToast();
  const client = useQueryClient();
  const scope = useScope();
  const initial = useRef(splitName(me.user.fullName)).current;
  const [values, setValues] = useState<NameValues>(initial);
  const [showErrors, setShowErrors] = useState(false);
  const first = useRef<HTMLInputElement>(null);
  const changed = values.firstName !== initial.firstName || values.lastName !== initial.lastName;

  useEffect(() => first.current?.focus(), []);
  useLayoutEffect(() => {
    reportDirty(changed, changed ? LEAVE_TEXT : null);
  }, [changed, reportDirty]);
  useLayoutEffect(() => () => reportDirty(false), [reportDirty]);

  const save = useMutation({
    mutationFn: (v: NameValues) => updateProfile(apiWrite!, { firstName: v.firstName.trim(), lastName: v.lastName.trim() }),
    onSuccess: (answer) => {
      client.setQueryData(meKey(scope), answer);
      toast('Ad soyad güncellendi.');
      onDone();
    },
  });

  const errors = nameErrors(values);
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (save.isPending) return;
    setShowErrors(true);
    if (Object.keys(errors).length > 0 || !changed) return;
    save.mutate(values);
  };

  const field = (key: keyof NameValues, label: string) => (
    <label className="field">
      <span className="field-label">{label}</span>
      <input
        ref={key === 'firstName' ? first : undefined}
        className={showErrors && errors[key] ? 'is-invalid' : ''}
        value={values[key]}
        maxLength={60}
        disabled={save.isPending}
        onChange={(e) => setValues((v) => ({ ...v, [key]: e.target.value }))}
      />
      {showErrors && errors[key] && <span className="field-error">{errors[key]}</span>}
    </label>
  );

  return (
    <form className="inline-form" onSubmit={submit} noValidate>
      {save.isError && (
        <div className="form-error" role="alert">
          <p>Kaydedilemedi. Yazdıklarınız duruyor. {composeWriteMessage(problemOf(save.error))}</p>
        </div>
      )}
      <div className="form-row">
        {field('firstName', 'Ad')}
        {field('lastName', 'Soyad')}
      </div>
      <div className="form-actions">
        <button type="button" className="btn btn-ghost" onClick={onDone} disabled={save.isPending}>
          Vazgeç
        </button>
        <button type="submit" className="btn btn-primary" disabled={save.isPending || !changed}>
          {save.isPending && <Spinner />}
          {save.isPending ? 'Kaydediliyor…' : 'Kaydet'}
        </button>
      </div>
    </form>
  );
}
