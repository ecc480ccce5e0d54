import { useMutation, useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { isProblemError, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { useSession } from '../../foundation/app/hooks';
import { NEVER_CACHED } from '../../foundation/cache/queryClient';
import { queryKey } from '../../foundation/cache/keys';
import { formatDay } from '../../foundation/format/dates';
import { Field, FieldGroup } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { allocateCredit, PAYMENT_METHODS, readOpenJobs, recordCollection, type AllocateBody, type CreateCollectionBody, type PaymentMethod } from './account';
import {
  attemptKey,
  checkRows,
  collectionErrors,
  collectionFailure,
  dropAttempt,
  keepAttempt,
  keepTypedRows,
  localDay,
  LOST_ANSWER_TEXT,
  METHOD_LABELS,
  methodLabel,
  money,
  parseAmount,
  prefillRows,
  receivedAtFor,
  resumeAttempt,
  type Attempt,
  type CollectionRow,
  type CollectionValues,
} from './accountRules';
import { useRecordClients } from './clients';

type Mode = { kind: 'create' } | { kind: 'allocate'; collection: CollectionRow; credit: number };

interface Held {
  body: CreateCollectionBody | AllocateBody;
  values: CollectionValues;
  rows: Record<string, string>;
}

interface Props {
  mode: Mode;
  customerId: string;
  customerName: string;
  onRefreshAccount?: () => void;
  onClose: () => void;
}

const problemOrNull = (e: unknown): Problem | null => (isProblemError(e) ? e.problem : null);

/** "Tahsilat al" and "Alacağı dağıt": one request per attempt, resent as it was while its outcome is unknown. */
export function CollectionForm({ mode, customerId, customerName, onRefreshAccount, onClose }: Props) {
  const { get, write, scope } = useRecordClients();
  const session = useSession();
  const kind = mode.kind;
  const registryKey = attemptKey({ shop: scope, user: session?.phone ?? '', kind, customer: customerId, collection: mode.kind === 'allocate' ? mode.collection.id : undefined });
  const [attempt, setAttempt] = useState<Attempt<Held>>(() => resumeAttempt<Held>(registryKey) ?? { key: newRequestId('collection'), tainted: false, burnt: false, held: null });
  const held = attempt.held;
  const [values, setValues] = useState<CollectionValues>(held?.values ?? { amount: '', method: null, day: localDay(new Date()), note: '' });
  const [rows, setRows] = useState<Record<string, string>>(held?.rows ?? {});
  const [edited, setEdited] = useState(held !== null);
  const [changed, setChanged] = useState(false);
  const [tried, setTried] = useState(false);
  const [message, setMessage] = useState<string | null>(held ? LOST_ANSWER_TEXT[kind] : null);
  const [recovery, setRecovery] = useState<'account' | 'jobs' | null>(null);
  const [done, setDone] = useState(false);
  const attemptRef = useRef(attempt);
  attemptRef.current = attempt;

  const jobs = useQuery({ queryKey: queryKey('customer-open-jobs', scope, { id: customerId }), queryFn: () => readOpenJobs(get, customerId), ...NEVER_CACHED });
  const amount = parseAmount(values.amount);
  const available = kind === 'create' ? (typeof amount === 'number' ? amount : null) : mode.credit;
  const openJobs = jobs.data ?? [];
  const check = checkRows(rows, openJobs, available, kind);
  const errors = kind === 'create' ? collectionErrors(values, new Date()) : {};
  const locked = held !== null;

  // Prefill follows the amount and fresh open jobs until the user types into a row.
  useEffect(() => {
    if (locked || !jobs.data) return;
    if (!edited) setRows(prefillRows(available, jobs.data));
    else setRows((r) => keepTypedRows(r, jobs.data));
  }, [available, jobs.data, edited, locked]);

  // Closing keeps an attempt whose request may have reached the server.
  useEffect(() => () => keepAttempt(registryKey, attemptRef.current), [registryKey]);

  const send = useMutation({
    mutationFn: (body: Held['body']) =>
      kind === 'create' ? recordCollection(write, customerId, body as CreateCollectionBody) : allocateCredit(write, customerId, (mode as { collection: CollectionRow }).collection.id, body as AllocateBody),
  });

  const submit = () => {
    if (done || attempt.burnt || send.isPending) return;
    const resend = held !== null;
    let payload: Held;
    if (held) payload = held;
    else {
      setTried(true);
      if (jobs.isPending || jobs.isError) return;
      const firstBad = kind === 'create' ? (['amount', 'method', 'day', 'note'] as const).find((f) => errors[f]) : undefined;
      if (firstBad || Object.keys(check.errors).length > 0 || check.listError) {
        document.querySelector<HTMLElement>('[aria-invalid="true"], [data-invalid="true"]')?.focus();
        return;
      }
      if (kind === 'allocate' && check.amounts.length === 0) {
        setMessage('En az bir işe tutar girin.');
        return;
      }
      const note = values.note.trim();
      const body: Held['body'] =
        kind === 'create'
          ? {
              clientRequestId: attempt.key,
              amountCents: amount as number,
              paymentMethod: values.method as PaymentMethod,
              receivedAt: receivedAtFor(values.day, new Date()),
              ...(note ? { note } : {}),
              allocations: check.amounts,
            }
          : { clientRequestId: attempt.key, allocations: check.amounts };
      payload = { body, values, rows };
    }
    const sending = { ...attempt, tainted: true, held: payload };
    setAttempt(sending);
    keepAttempt(registryKey, sending);
    setMessage(null);
    setRecovery(null);
    send.mutate(payload.body, {
      onSuccess: () => {
        dropAttempt(registryKey);
        setDone(true);
        attemptRef.current = { ...sending, tainted: false };
        onClose();
      },
      onError: (e) => {
        const p = problemOrNull(e);
        const outcome = collectionFailure(p, kind, resend);
        const next = { ...sending, held: outcome.next === 'held' ? payload : null, burnt: outcome.next === 'burnt' };
        setAttempt(next);
        keepAttempt(registryKey, next);
        setMessage(outcome.next === 'held' && !resend ? `${outcome.message} ${LOST_ANSWER_TEXT[kind]}` : outcome.message);
        if (p?.status === 409 && p.code === 'COLLECTION_OVER_ALLOCATED' && kind === 'allocate') setRecovery('account');
        else if (p?.status === 409 && (p.code === 'ALLOCATION_EXCEEDS_JOB_DUE' || p.code === 'ALLOCATION_JOB_NOT_OPEN' || p.detail === 'Servisin durumu değişti. Güncel bilgileri yeniden yükleyin.'))
          setRecovery('jobs');
      },
    });
  };

  const set = (patch: Partial<CollectionValues>) => {
    setValues((v) => ({ ...v, ...patch }));
    setChanged(true);
  };
  const shown = tried ? errors : {};
  const dirty = held !== null || attempt.burnt || attempt.tainted || edited || changed;
  const rowsDisabled = locked || attempt.burnt;

  return (
    <FormPanel
      title={kind === 'create' ? 'Tahsilat al' : 'Alacağı dağıt'}
      subtitle={customerName}
      submitLabel={kind === 'create' ? 'Tahsilatı kaydet' : 'Dağıtımı kaydet'}
      submitDisabled={attempt.burnt || jobs.isPending || jobs.isFetching || (jobs.isError && !locked)}
      pending={send.isPending}
      dirty={dirty}
      problem={null}
      onSubmit={submit}
      onClose={onClose}
    >
      {message && (
        <div className="form-error" role="alert">
          <p>{message}</p>
          {recovery === 'account' && (
            <button
              type="button"
              className="btn btn-secondary btn-small"
              onClick={() => {
                onRefreshAccount?.();
                void jobs.refetch();
              }}
            >
              Yenile
            </button>
          )}
          {recovery === 'jobs' && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void jobs.refetch()}>
              Açık işleri yenile
            </button>
          )}
        </div>
      )}
      {kind === 'create' ? (
        <>
          <Field label="Tutar" error={shown.amount}>
            {(control) => (
              <span className={`input-affix ${shown.amount ? 'is-invalid' : ''}`}>
                <span className="affix" aria-hidden="true">
                  ₺
                </span>
                <input {...control} inputMode="decimal" maxLength={20} placeholder="0,00" disabled={rowsDisabled} value={values.amount} onChange={(e) => set({ amount: e.target.value })} />
              </span>
            )}
          </Field>
          <FieldGroup label="Yöntem" error={shown.method}>
            {PAYMENT_METHODS.map((m) => (
              <button key={m} type="button" aria-pressed={values.method === m} disabled={rowsDisabled} onClick={() => set({ method: m })}>
                {METHOD_LABELS[m]}
              </button>
            ))}
          </FieldGroup>
          <Field label="Tarih" hint="Paranın alındığı gün. Bugünden ileri olamaz." error={shown.day}>
            {(control) => <input {...control} type="date" max={localDay(new Date())} disabled={rowsDisabled} value={values.day} onChange={(e) => set({ day: e.target.value })} />}
          </Field>
          <Field label="Not (isteğe bağlı)" error={shown.note}>
            {(control) => <textarea {...control} maxLength={500} disabled={rowsDisabled} value={values.note} onChange={(e) => set({ note: e.target.value })} />}
          </Field>
        </>
      ) : (
        <dl className="rec-sums">
          <div>
            <dt>Tahsilat</dt>
            <dd>{`${formatDay(mode.collection.date)} · ${methodLabel(mode.collection.method)} · ${money(mode.collection.amount)}`}</dd>
          </div>
          <div>
            <dt>Dağıtılabilir alacak</dt>
            <dd>{money(mode.credit)}</dd>
          </div>
        </dl>
      )}
      <section aria-label="Açık işler">
        <h4 className="rec-section-title">Açık işler</h4>
        {jobs.isPending && <p className="muted">Açık işler yükleniyor</p>}
        {jobs.isError && (
          <div className="rec-section-error" role="alert">
            <span>Açık işler okunamadı.</span>
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void jobs.refetch()}>
              Yeniden dene
            </button>
          </div>
        )}
        {jobs.isFetching && !jobs.isPending && <p className="muted">Açık işler yenileniyor</p>}
        {jobs.isSuccess && openJobs.length === 0 && (
          <p className="muted">{kind === 'create' ? 'Açık iş yok. Tutarın tamamı müşterinin cari alacağı olarak kalır.' : 'Açık iş yok. Dağıtılacak bir iş bulunmuyor.'}</p>
        )}
        {jobs.isSuccess && openJobs.length > 0 && (
          <>
            <p className="hint">En eski işten başlanarak dolduruldu. Her satırı değiştirebilirsiniz; boş bırakılan işe dağıtım yapılmaz.</p>
            {openJobs.map((j) => (
              <Field
                key={j.serviceRecordPublicId}
                label={`${j.serviceNumber} için dağıtılacak tutar`}
                hint={`${formatDay(j.completedAt)} · Kalan ${money(j.remainingCents)}`}
                error={check.errors[j.serviceRecordPublicId] ?? null}
              >
                {(control) => (
                  <span className="input-affix">
                    <span className="affix" aria-hidden="true">
                      ₺
                    </span>
                    <input
                      {...control}
                      inputMode="decimal"
                      maxLength={20}
                      placeholder="0"
                      disabled={rowsDisabled}
                      value={rows[j.serviceRecordPublicId] ?? ''}
                      onChange={(e) => {
                        setEdited(true);
                        setRows((r) => ({ ...r, [j.serviceRecordPublicId]: e.target.value }));
                      }}
                    />
                  </span>
                )}
              </Field>
            ))}
            <p role="status">{check.summary}</p>
            {check.listError && (
              <p className="field-error" data-invalid="true" tabIndex={-1}>
                {check.listError}
              </p>
            )}
          </>
        )}
      </section>
    </FormPanel>
  );
}
