import { useEffect, useRef, useState } from 'react';
import { isRetryableTransport, wrapProblem } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { useServices } from '../../foundation/app/services';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { formatDay } from '../../foundation/format/dates';
import { asKurus, moneyInputText } from '../../foundation/format/money';
import { Field, FieldGroup } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import { useServiceClients } from '../service-amounts/clients';
import { customerOf, plateOf } from '../service-amounts/recordLabels';
import type { Service } from '../services/api';
import { createPaymentRow, updatePaymentRow, type CreatePaymentBody, type PaymentMethod, type PaymentRow, type UpdatePaymentBody } from './api';
import { DeletePaymentDialog } from './DeletePaymentDialog';
import { addBlockReason, fillAmount, mayTakePayments, METHOD_LABEL, methodLabel, money, notSavedWord, receiptUploadFailure, remainingAfter, validatePayment, type PaymentErrors } from './paymentRules';
import { usePaymentState } from './queries';
import { ReceiptField, type Receipt } from './ReceiptField';
import { PhotoThumb, PhotoViewer } from '../services/ServicePhotos';

const HELD_NOTE =
  'Bu tahsilatın yanıtı alınamadı. Tahsilat aşağıdaki listede görünüyorsa kaydedilmiştir; bu pencereyi kapatabilirsiniz. Görünmüyorsa aynı tahsilatı yeniden gönderebilirsiniz. Tutarı ya da yöntemi değiştirmek için bu pencereyi kapatıp yeniden açın. Yeniden gönderim reddedilirse bu pencereyi kapatıp yeniden açın; liste tahsilatın kaydedilip kaydedilmediğini gösterir.';
const HELD_RECEIPT_NOTE = ' Dekont tahsilatla birlikte gönderildi; satır listede Dekont var ile görünüyorsa ikisi de kaydedilmiştir.';
const METHODS: PaymentMethod[] = ['CASH', 'CARD', 'TRANSFER'];

const isImageReceipt = (mimeType: string) => mimeType.startsWith('image/');

type Write = { kind: 'create'; body: CreatePaymentBody } | { kind: 'update'; rowId: string; body: UpdatePaymentBody };

export interface PaymentFormProps {
  record: Service;
  onClose: () => void;
}

export function PaymentForm({ record, onClose }: PaymentFormProps) {
  const clients = useServiceClients();
  const { files } = useServices();
  const toast = useToast();
  const state = usePaymentState(record.publicId);
  const [editing, setEditing] = useState<PaymentRow | null>(null);
  const [method, setMethod] = useState<PaymentMethod | null>(null);
  const [amount, setAmount] = useState('');
  const [note, setNote] = useState('');
  const [receipt, setReceiptState] = useState<Receipt>({ kind: 'none' });
  const [requestId, setRequestId] = useState(() => newRequestId());
  const [held, setHeld] = useState<CreatePaymentBody | null>(null);
  const [submitted, setSubmitted] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [stage, setStage] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const [pickError, setPickError] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<PaymentRow | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const running = useRef(false);
  const amountInput = useRef<HTMLInputElement>(null);
  const submitButton = useRef<HTMLButtonElement>(null);
  const pickedToken = useRef<string | null>(null);
  // After a submission focus goes back to the amount (or the resend button), but only once the
  // form is enabled again: a disabled control refuses focus and it would fall to the page.
  const [refocus, setRefocus] = useState<{ to: 'amount' | 'submit'; n: number } | null>(null);
  const focusWhenSettled = (to: 'amount' | 'submit') => setRefocus((r) => ({ to, n: (r?.n ?? 0) + 1 }));

  const write = useWriteAction({
    mutationFn: (w: Write) => (w.kind === 'create' ? createPaymentRow(clients.write, record.publicId, w.body) : updatePaymentRow(clients.write, record.publicId, w.rowId, w.body)),
  });

  // A file held by the host but never sent is let go as soon as it leaves the form.
  const setReceipt = (next: Receipt) => {
    const token = pickedToken.current;
    if (token && !(next.kind === 'picked' && next.token === token)) {
      pickedToken.current = null;
      void files?.discardFile(token).catch(() => undefined);
    }
    if (next.kind === 'picked') pickedToken.current = next.token;
    setReceiptState(next);
  };
  useEffect(
    () => () => {
      if (pickedToken.current) void files?.discardFile(pickedToken.current).catch(() => undefined);
    },
    [files],
  );

  useEffect(() => {
    if (refocus) (refocus.to === 'amount' ? amountInput : submitButton).current?.focus();
  }, [refocus]);

  const s = state.data;
  // The form stops editing a row that disappeared from the list.
  useEffect(() => {
    if (editing && s && !s.paymentRows.some((r) => r.publicId === editing.publicId)) stopEditing();
    // stopEditing only clears this form's own fields; what decides is the list and the edited row.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [s, editing]);

  const resetFields = () => {
    setMethod(null);
    setAmount('');
    setNote('');
    setReceipt({ kind: 'none' });
    setSubmitted(false);
    setProblem(null);
  };

  const stopEditing = () => {
    setEditing(null);
    resetFields();
  };

  const startEditing = (row: PaymentRow) => {
    setEditing(row);
    setMethod(row.paymentMethod);
    setAmount(moneyInputText(asKurus(row.amountCents)!));
    setNote(row.note ?? '');
    setReceipt(row.attachment ? { kind: 'keep', name: row.attachment.fileName } : { kind: 'none' });
    setSubmitted(false);
    setProblem(null);
    requestAnimationFrame(() => amountInput.current?.focus());
  };

  const status = s?.status ?? record.status;
  const blockReason = s ? addBlockReason(s) : null;
  const mayPay = mayTakePayments(status);
  const canSubmit = mayPay && (editing !== null || blockReason === null || held !== null) && !state.isFetching && !picking && s !== undefined;
  const { errors } = s ? validatePayment({ method, amount, note }, s, editing) : { errors: {} as PaymentErrors };
  const shown = submitted && !held ? errors : {};
  const fill = s ? fillAmount(s, editing) : 0;
  const receiptPhotos = (s?.paymentRows ?? []).flatMap((r) => (r.attachment && isImageReceipt(r.attachment.mimeType) ? [r.attachment] : []));
  const locked = held !== null;

  const pick = async () => {
    if (!files) return;
    setPickError(null);
    setPicking(true);
    try {
      const f = await files.pickFile('paymentProof');
      if (f) setReceipt({ kind: 'picked', token: f.token, name: f.name, size: f.size });
    } catch (e) {
      const p = problemOf(e);
      setPickError(p.kind === 'offline' ? 'Bağlantı yok. Dosya seçilemedi.' : p.message || 'Dosya seçilemedi.');
    } finally {
      setPicking(false);
    }
  };

  const finish = (paid: number, updated: boolean, amountCents: number) => {
    const rest = remainingAfter(s!.finalTotalCents, paid);
    toast(updated ? `Tahsilat değişikliği kaydedildi. Kalan ödeme ${rest}.` : `${money(amountCents)} ödeme kaydedildi. Kalan ödeme ${rest}.`);
    setRequestId(newRequestId());
    setHeld(null);
    setEditing(null);
    resetFields();
    pickedToken.current = null;
    focusWhenSettled('amount');
  };

  const onSubmit = async () => {
    if (!canSubmit || running.current || !s) return;
    const isUpdate = editing !== null && held === null;
    const w = notSavedWord(isUpdate);
    running.current = true;
    try {
      if (held) {
        setStage('Tahsilat kaydediliyor…');
        try {
          const answer = await write.mutateAsync({ kind: 'create', body: held });
          finish(answer.paidAmountCents, false, held.amountCents);
        } catch (e) {
          setProblem(problemOf(e));
        }
        return;
      }
      setSubmitted(true);
      const check = validatePayment({ method, amount, note }, s, editing);
      if (Object.keys(check.errors).length > 0) {
        requestAnimationFrame(() => document.querySelector<HTMLElement>('.pay-form [aria-invalid="true"], .pay-form [data-invalid="true"]')?.focus());
        return;
      }
      setProblem(null);
      let current = receipt;
      let uploadedNow = false;
      if (current.kind === 'picked' && files) {
        setStage('Dekont yükleniyor…');
        try {
          const stored = await files.uploadFile(current.token);
          pickedToken.current = null;
          current = { kind: 'stored', attachmentId: stored.id, name: current.name, size: current.size, lost: false };
          setReceiptState(current);
          uploadedNow = true;
        } catch (e) {
          const p = problemOf(e);
          const failure = receiptUploadFailure(p, isUpdate);
          if (!failure.keepFile) setReceipt({ kind: 'none' });
          setProblem(wrapProblem(p, failure.text));
          return;
        }
      }
      const attachmentId = current.kind === 'stored' ? current.attachmentId : undefined;
      let request: Write;
      if (isUpdate) {
        const body: UpdatePaymentBody = { amountCents: check.amountCents!, expectedUpdatedAt: s.updatedAt };
        if (method) body.paymentMethod = method;
        if (editing!.note !== undefined && note.trim() !== (editing!.note ?? '')) body.note = note.trim() === '' ? null : note.trim();
        if (current.kind === 'remove') body.attachmentId = null;
        if (attachmentId) body.attachmentId = attachmentId;
        request = { kind: 'update', rowId: editing!.publicId, body };
      } else {
        const body: CreatePaymentBody = { amountCents: check.amountCents!, paymentMethod: method!, clientRequestId: requestId, expectedUpdatedAt: s.updatedAt };
        if (note.trim() !== '') body.note = note.trim();
        if (attachmentId) body.attachmentId = attachmentId;
        request = { kind: 'create', body };
      }
      setStage(isUpdate ? 'Değişiklik kaydediliyor…' : 'Tahsilat kaydediliyor…');
      try {
        const answer = await write.mutateAsync(request);
        finish(answer.paidAmountCents, isUpdate, check.amountCents!);
      } catch (e) {
        const p = problemOf(e);
        if (p.kind === 'unauthorized') return;
        const noAnswer = isRetryableTransport(p);
        if (!isUpdate && noAnswer) {
          setHeld((request as { body: CreatePaymentBody }).body);
          if (current.kind === 'stored') setReceiptState({ ...current, lost: true });
        }
        if (uploadedNow) {
          const detachable = (p.status === 400 && p.detail === 'Dekont bulunamadı. Tekrar yükleyin.') || (p.status === 409 && p.detail === 'Bu dekont başka bir satıra bağlı.');
          if (detachable) {
            setReceipt({ kind: 'none' });
            setProblem(wrapProblem(p, `Dekont tahsilata bağlanamadı: ${p.detail} ${w} Dekontu yeniden seçin.`));
          } else if (noAnswer) {
            setProblem(wrapProblem(p, `Dekont yüklendi. ${isUpdate ? 'Tahsilat değişikliği' : 'Tahsilat'} için yanıt alınamadı; kaydedilmiş olabilir. Kaydı kontrol edin.`));
          } else {
            setProblem(wrapProblem(p, `Dekont yüklendi. Tahsilat kaydedilemedi: ${p.detail ?? p.message}`));
          }
          return;
        }
        if (!noAnswer || isUpdate) setProblem(p);
        else focusWhenSettled('submit');
      }
    } finally {
      running.current = false;
      setStage(null);
    }
  };

  const dirty = amount.trim() !== '' || note.trim() !== '' || method !== null || receipt.kind === 'picked';

  return (
    <FormPanel
      submitRef={submitButton}
      title="Tahsilat Ekle / Düzenle"
      subtitle={`${plateOf(record)} · ${customerOf(record)}`}
      pending={stage !== null}
      dirty={dirty && !held}
      problem={problem}
      submitLabel={held ? 'Yeniden gönder' : editing ? 'Değişikliği kaydet' : 'Tahsilatı Kaydet'}
      submitDisabled={!canSubmit}
      onSubmit={() => void onSubmit()}
      onClose={onClose}
    >
      <div className="pay-form">
        {state.isPending && (
          <p className="notice-band" role="status">
            <Spinner /> Tahsilat bilgileri okunuyor…
          </p>
        )}
        {state.isError && (
          <div className="form-error" role="alert">
            <p>{s ? 'Tahsilat bilgileri yeniden okunamadı. Ekrandaki bilgiler son okunan hâlidir.' : 'Tahsilat bilgileri okunamadı.'}</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void state.refetch()}>
              Yeniden dene
            </button>
          </div>
        )}
        {s && (
          <>
            <div className="pay-summary" aria-label="Özet">
              <div className="pay-summary-row">
                <span>Toplam Tutar</span>
                <strong>{money(s.finalTotalCents)}</strong>
              </div>
              <div className="pay-summary-row">
                <span>Ödenen</span>
                <strong>{money(s.paidAmountCents)}</strong>
              </div>
              {s.overpaidAmountCents > 0 ? (
                <div className="pay-summary-row">
                  <span>Fazla tahsilat</span>
                  <strong>{money(s.overpaidAmountCents)}</strong>
                </div>
              ) : (
                <div className={`pay-summary-row ${s.remainingAmountCents > 0 ? 'is-due' : ''}`}>
                  <span>Kalan</span>
                  <strong>{money(s.remainingAmountCents)}</strong>
                </div>
              )}
            </div>
            <section className="ws-section" aria-label="Tahsilatlar">
              <h3 className="ws-section-title">
                Tahsilatlar {s.paymentRows.length} / 5
              </h3>
              {s.paymentRows.length === 0 ? (
                <p className="muted">Henüz tahsilat yok.</p>
              ) : (
                <ul className="pay-rows">
                  {s.paymentRows.map((row) => (
                    <li key={row.publicId} className={`pay-row ${editing?.publicId === row.publicId ? 'is-editing' : ''}`}>
                      <span className="pay-row-main">
                        <strong>
                          {methodLabel(row.paymentMethod)} · {money(row.amountCents)}
                        </strong>
                        <span className="muted">{formatDay(row.createdAt)}</span>
                        {row.note && <span>{row.note}</span>}
                        {row.attachment && <span className="pay-receipt-mark">Dekont var</span>}
                        {!row.editable && <span className="muted">1 yıldan eski. Yalnızca görüntülenebilir.</span>}
                      </span>
                      {row.attachment && isImageReceipt(row.attachment.mimeType) && (
                        <span className="pay-receipt-thumb">
                          <PhotoThumb photo={row.attachment} onOpen={() => setViewing(receiptPhotos.findIndex((p) => p.id === row.attachment!.id))} />
                        </span>
                      )}
                      {mayPay && row.editable && (
                        <span className="pay-row-side">
                          <button type="button" className="link-btn" disabled={locked || stage !== null} onClick={() => startEditing(row)}>
                            Düzenle
                          </button>
                          <button type="button" className="link-btn" disabled={locked || stage !== null} onClick={() => setDeleting(row)}>
                            Sil
                          </button>
                        </span>
                      )}
                    </li>
                  ))}
                </ul>
              )}
            </section>
            {!editing && blockReason && !held && <p className="notice-band">{blockReason}</p>}
            {status === 'IN_PROGRESS' && s.paymentRows.length === 0 && (
              <p className="hint">İlk tahsilattan sonra bu servisin KDV seçimi kilitlenir ve kalemleri değiştirilemez; yalnızca iskonto düzenlenebilir.</p>
            )}
            {held && (
              <p className="notice-band notice-warn">
                {HELD_NOTE}
                {receipt.kind === 'stored' ? HELD_RECEIPT_NOTE : ''}
              </p>
            )}
            {(editing || !blockReason || held) && mayPay && (
              <fieldset className="form-fields" disabled={locked}>
                <div className="card-head">
                  <h3 className="ws-section-title">{editing ? 'Tahsilatı düzenle' : 'Yeni Tahsilat Ekle'}</h3>
                  {editing && (
                    <button type="button" className="link-btn" onClick={stopEditing}>
                      Düzenlemeyi bırak
                    </button>
                  )}
                </div>
                <FieldGroup label="Ödeme yöntemi" error={shown.method}>
                  {METHODS.map((m) => (
                    <button key={m} type="button" aria-pressed={method === m} onClick={() => setMethod(m)}>
                      {METHOD_LABEL[m]}
                    </button>
                  ))}
                </FieldGroup>
                <Field label="Ödenen Tutar" hint={`Kalan tutar: ${money(fill)}`} error={shown.amount}>
                  {(control) => (
                    <span className="amount-with-all">
                      <span className={`input-affix ${shown.amount ? 'is-invalid' : ''}`}>
                        <span className="affix" aria-hidden="true">
                          ₺
                        </span>
                        <input {...control} ref={amountInput} inputMode="decimal" maxLength={16} placeholder="0,00" value={amount} onChange={(e) => setAmount(e.target.value)} />
                      </span>
                      <button type="button" className="btn btn-secondary" disabled={fill <= 0} onClick={() => setAmount(moneyInputText(asKurus(fill)!))}>
                        Tümü
                      </button>
                    </span>
                  )}
                </Field>
                {!(editing && editing.note === undefined) && (
                  <Field label="Not" hint="Yalnızca işletme içinde. Müşteriye ve PDF'e yazılmaz." error={shown.note}>
                    {(control) => <textarea {...control} placeholder="Tahsilatla ilgili not ekleyin" value={note} onChange={(e) => setNote(e.target.value)} />}
                  </Field>
                )}
                {files ? (
                  <ReceiptField receipt={receipt} editing={editing !== null} picking={picking} pickError={pickError} disabled={locked || stage !== null} onPick={() => void pick()} onSet={setReceipt} />
                ) : (
                  editing?.attachment && <p className="muted">Bu tahsilatın dekontu korunur. Dekont mobil uygulamadan değiştirilir.</p>
                )}
              </fieldset>
            )}
            {stage && (
              <p className="notice-band" role="status">
                <Spinner /> {stage}
              </p>
            )}
          </>
        )}
      </div>
      {viewing !== null && receiptPhotos.length > 0 && (
        <PhotoViewer section="Dekont" photos={receiptPhotos} start={Math.max(0, Math.min(viewing, receiptPhotos.length - 1))} onClose={() => setViewing(null)} />
      )}
      {deleting && s && <DeletePaymentDialog record={record} row={deleting} openedAt={s.updatedAt} onClose={() => setDeleting(null)} />}
    </FormPanel>
  );
}
