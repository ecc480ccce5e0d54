import { useEffect, useMemo, useRef, useState } from 'react';
import { isNoAnswer, wrapProblem } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { checkBody } from '../../foundation/api/validate';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useToast } from '../../foundation/ui/Toasts';
import type { Service } from '../services/api';
import { getServiceAmountsDraft, getServiceRecord, saveServiceAmounts } from './api';
import type { AmountsDraft } from './amountsDraft';
import { amountsBlocker, editModeOf, shortTitle, type EditMode } from './blockers';
import { useServiceClients } from './clients';
import { fromStored, type EditableLine } from './editableLine';
import { hasErrors, sameValues, subtotalOf, validateAmounts, valuesFromRecord, type AmountsValues } from './formValues';
import { LineEditor } from './LineEditor';
import { rateText } from './lineMath';
import { mergeAmounts, mergeNote } from './merge';
import { customerOf, plateOf } from './recordLabels';
import { BlockerView } from './BlockerView';
import { draftCostRefusal, REREAD_DISAGREE, rereadDone, rereadFailed, rereadRunning, type RereadCause } from './rereadText';
import { saveAmountsBodySchema, buildSaveBody, type SaveAmountsBody } from './saveBody';

const STOCK_SHORT = 'Stok yetersiz. Yeni alış girişi yapın veya stok dışı olarak ekleyin.';
const HELD_NOTE =
  'Bu kaydın yanıtı alınamadı. Tutarlar kaydedilmiş olabilir. Aynı kaydı yeniden gönderebilirsiniz. Tutarları değiştirmek için formu kapatıp servisi yeniden açın; servis kaydedilen tutarları gösterir.';

type DraftState = { kind: 'reading' } | { kind: 'failed'; reason: string } | { kind: 'ready'; draft: AmountsDraft };
type Reread = { cause: RereadCause; state: 'running' | 'done' | 'failed' | 'disagree'; lines: string[] } | null;

/** Off-stock part rows without a cost whose purchase price sits only in the mobile draft. */
function draftCostRows(lines: EditableLine[], draft: AmountsDraft | null): EditableLine[] {
  if (!draft) return [];
  return lines.filter((l) => l.kind === 'PART' && l.offStock && l.unitCost.trim() === '' && l.stored && draft.costLineIds.has(l.stored.publicId));
}

export interface AmountsFormProps {
  record: Service;
  onClose: () => void;
}

export function AmountsForm({ record: initial, onClose }: AmountsFormProps) {
  const clients = useServiceClients();
  const toast = useToast();
  const [record, setRecord] = useState(initial);
  const [draftState, setDraftState] = useState<DraftState>({ kind: 'reading' });
  const [base, setBase] = useState<AmountsValues>(() => valuesFromRecord(initial));
  const [values, setValues] = useState<AmountsValues>(base);
  const [mode, setMode] = useState<EditMode | null>(() => editModeOf(initial));
  const [requestId, setRequestId] = useState(() => newRequestId('amountsDraft'));
  const [held, setHeld] = useState<SaveAmountsBody | null>(null);
  const [reread, setReread] = useState<Reread>(null);
  const [mergeLines, setMergeLines] = useState<string[]>([]);
  const [userKept, setUserKept] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [submitted, setSubmitted] = useState(false);
  const [vatRuleOn, setVatRuleOn] = useState(false);
  const rereadSeq = useRef(0);
  const submitButton = useRef<HTMLButtonElement>(null);
  const alive = useRef(true);
  // A re-read finishes after later renders; it must merge against what is current then.
  const valuesRef = useRef(values);
  valuesRef.current = values;
  const baseRef = useRef(base);
  baseRef.current = base;
  const modeRef = useRef(mode);
  modeRef.current = mode;

  const save = useWriteAction({ mutationFn: (body: SaveAmountsBody) => saveServiceAmounts(clients.write, record.publicId, body) });

  useEffect(() => {
    alive.current = true;
    void clients.lineVatRule().then((on) => alive.current && setVatRuleOn(on));
    return () => {
      alive.current = false;
    };
  }, [clients]);

  const draft = draftState.kind === 'ready' ? draftState.draft : null;
  const vatRate = record.vatRateBps ?? 2000;
  const blocker = amountsBlocker(record);
  const errors = useMemo(() => validateAmounts(values, mode ?? 'full', record.vatRateBps), [values, mode, record.vatRateBps]);
  const holdRows = mode === 'discount' ? draftCostRows(record.items.map(fromStored), draft) : [];
  const notedRows = mode === 'full' ? draftCostRows(values.lines, draft) : [];
  const notes = Object.fromEntries(notedRows.map((l) => [l.key, 'Mobil taslakta bu kalemin alış fiyatı var; kayıtta o fiyat yazılır.']));

  const runReread = (cause: RereadCause, refusalText: string | null = null, heldExisted = false) => {
    const mine = ++rereadSeq.current;
    setReread({ cause, state: 'running', lines: rereadRunning(cause, refusalText, heldExisted) });
    Promise.all([getServiceRecord(clients.get, record.publicId), getServiceAmountsDraft(clients.get, record.publicId)]).then(
      ([fresh, freshDraft]) => {
        if (!alive.current || mine !== rereadSeq.current) return;
        if (fresh.updatedAt !== freshDraft.updatedAt) {
          setReread({ cause, state: 'disagree', lines: [REREAD_DISAGREE] });
          return;
        }
        const freshValues = valuesFromRecord(fresh);
        const newMode = editModeOf(fresh);
        const merged = mergeAmounts(valuesRef.current, baseRef.current, freshValues, newMode, modeRef.current);
        setRecord(fresh);
        setDraftState({ kind: 'ready', draft: freshDraft });
        setValues(merged.values);
        setBase(freshValues);
        setMode(newMode);
        setRequestId(newRequestId('amountsDraft'));
        setHeld(null);
        setMergeLines(mergeNote(merged));
        setUserKept(merged.outcome === 'merged' || merged.outcome === 'kept');
        const stillHeld = newMode === 'discount' && draftCostRows(fresh.items.map(fromStored), freshDraft).length > 0;
        if (cause === 'hold' && !stillHeld) setRefusal(null);
        setReread({
          cause,
          state: 'done',
          lines: rereadDone({ cause, outcome: merged.outcome, refusal: refusalText, mode: newMode, stillHeld, notedRows: newMode === 'full' && draftCostRows(merged.values.lines, freshDraft).length > 0 }),
        });
      },
      (e) => {
        if (!alive.current || mine !== rereadSeq.current) return;
        setReread({ cause, state: 'failed', lines: [rereadFailed(problemOf(e).message)] });
      },
    );
  };

  const readDraft = () => {
    setDraftState({ kind: 'reading' });
    getServiceAmountsDraft(clients.get, record.publicId).then(
      (d) => {
        if (!alive.current) return;
        setDraftState({ kind: 'ready', draft: d });
        if (d.updatedAt !== record.updatedAt) runReread('moved');
      },
      (e) => alive.current && setDraftState({ kind: 'failed', reason: problemOf(e).message }),
    );
  };

  useEffect(readDraft, []); // eslint-disable-line react-hooks/exhaustive-deps

  const rereadRunningNow = reread?.state === 'running';
  const rereadBroken = reread?.state === 'failed' || reread?.state === 'disagree';
  const canSave = draft !== null && draft.updatedAt === record.updatedAt && !rereadRunningNow && !rereadBroken && mode !== null;
  const readOnly = mode !== 'full' || held !== null;

  const focusFirstError = () => {
    requestAnimationFrame(() => document.querySelector<HTMLElement>('.amounts-form .is-invalid, .amounts-form [aria-invalid="true"]')?.focus());
  };

  const onSubmit = () => {
    if (!canSave || !draft || !mode) return;
    setSubmitted(true);
    let body = held;
    if (!body) {
      if (hasErrors(errors)) {
        focusFirstError();
        return;
      }
      if (mode === 'discount' && holdRows.length > 0) {
        setRefusal(draftCostRefusal(holdRows.map((l) => `"${shortTitle(l.title)}"`)));
        return;
      }
      try {
        body = checkBody(
          saveAmountsBodySchema,
          buildSaveBody(values, {
            mode,
            clientRequestId: requestId,
            expectedUpdatedAt: record.updatedAt,
            stored: valuesFromRecord(record),
            storedVatEnabled: record.vatEnabled,
            carried: draft.carried,
          }),
        );
      } catch (e) {
        setProblem(problemOf(e));
        return;
      }
    }
    const sent = body;
    setProblem(null);
    save.submit(sent, {
      onSuccess: () => {
        setRequestId(newRequestId('amountsDraft'));
        toast('Tutarlar kaydedildi.');
        onClose();
      },
      onError: (e) => {
        const p = problemOf(e);
        if (p.kind === 'unauthorized') return;
        if (isNoAnswer(p)) {
          setHeld(sent);
          requestAnimationFrame(() => submitButton.current?.focus());
          return;
        }
        if (p.kind === 'http' && p.status === 409) {
          const text = p.detail ?? p.message;
          setProblem(null);
          runReread('conflict', text, held !== null);
          return;
        }
        if (p.code === 'STOCK_INSUFFICIENT') {
          setProblem(wrapProblem(p, p.detail && p.detail !== STOCK_SHORT ? `${STOCK_SHORT} ${p.detail}` : STOCK_SHORT));
          return;
        }
        setProblem(p);
      },
    });
  };

  const loadCurrent = () => {
    setValues(base);
    setMergeLines([]);
    setUserKept(false);
    setReread({ cause: reread?.cause ?? 'moved', state: 'done', lines: ['Güncel tutarlar yüklendi.'] });
  };

  const set = (patch: Partial<AmountsValues>) => setValues((v) => ({ ...v, ...patch }));
  const showErrors = submitted && held === null;
  const laborError = showErrors ? errors.labor : undefined;
  const discountError = showErrors ? errors.discount : undefined;
  const anyCardPart = values.lines.some((l) => l.kind === 'PART' && l.source === 'SHOP_CARD');

  return (
    <FormPanel
      submitRef={submitButton}
      title="Tutarları Düzenle"
      subtitle={`${plateOf(record)} · ${record.serviceNumber}`}
      pending={save.isPending}
      dirty={!sameValues(values, base)}
      problem={problem}
      submitLabel={held ? 'Yeniden gönder' : 'Kaydet'}
      submitDisabled={!canSave}
      onSubmit={onSubmit}
      onClose={onClose}
    >
      <div className="amounts-form" aria-label={`${customerOf(record)} tutarları`}>
        {draftState.kind === 'reading' && (
          <p className="notice-band" role="status">
            <Spinner /> Servis taslağı okunuyor…
          </p>
        )}
        {draftState.kind === 'failed' && (
          <div className="form-error" role="alert">
            <p>Servis taslağı okunamadı. {draftState.reason}</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={readDraft}>
              Yeniden dene
            </button>
          </div>
        )}
        {reread && (
          <div className={reread.state === 'failed' || reread.state === 'disagree' ? 'form-error' : 'notice-band notice-stack'} role="status">
            <div>
              {reread.lines.map((t) => (
                <p key={t}>{t}</p>
              ))}
            </div>
            {rereadBroken && (
              <button type="button" className="btn btn-secondary btn-small" onClick={() => runReread(reread.cause)}>
                Yeniden oku
              </button>
            )}
            {reread.state === 'done' && userKept && (
              <button type="button" className="btn btn-secondary btn-small" onClick={loadCurrent}>
                Güncel tutarları yükle
              </button>
            )}
          </div>
        )}
        {mergeLines.length > 0 && (
          <div className="merge-report" role="note">
            {mergeLines.map((t) => (
              <p key={t}>{t}</p>
            ))}
          </div>
        )}
        {refusal && (
          <div className="form-error" role="alert">
            <p>{refusal}</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={() => runReread('hold')}>
              Yeniden oku
            </button>
          </div>
        )}
        {held && <p className="notice-band notice-warn">{HELD_NOTE}</p>}
        {mode === null && blocker && draftState.kind !== 'reading' && <BlockerView blocker={blocker} />}
        {mode === 'discount' && (
          <div className="notice-band notice-stack">
            <p>Ödemesi başlamış servisin kalemleri değiştirilemez. Yalnız iskonto değişir.</p>
            <p>Ödemesi başlamış servisin KDV bilgisi değiştirilemez.</p>
          </div>
        )}
        <LineEditor
          lines={values.lines}
          onChange={(lines) => set({ lines })}
          errors={showErrors ? errors.lines : {}}
          readOnly={readOnly}
          vatRuleOn={vatRuleOn}
          searchParts={clients.searchParts}
          notes={notes}
        />
        <div className="amounts-fields">
          <label className="field">
            <span className="field-label">İşçilik Ücreti</span>
            <span className={`input-affix ${laborError ? 'is-invalid' : ''}`}>
              <input inputMode="decimal" maxLength={20} value={values.labor} readOnly={readOnly} aria-invalid={laborError ? true : undefined} onChange={(e) => set({ labor: e.target.value })} />
              <span className="affix affix-end">₺</span>
            </span>
            {laborError && <span className="field-error">{laborError}</span>}
          </label>
          <label className="field">
            <span className="field-label">İşçilik İskontosu</span>
            <span className={`input-affix ${discountError ? 'is-invalid' : ''}`}>
              <input
                inputMode="decimal"
                maxLength={20}
                value={values.discount}
                readOnly={mode === null || held !== null}
                aria-invalid={discountError ? true : undefined}
                onChange={(e) => set({ discount: e.target.value })}
              />
              <span className="affix affix-end">₺</span>
            </span>
            {discountError && <span className="field-error">{discountError}</span>}
          </label>
          <label className="switch-field">
            <input type="checkbox" role="switch" checked={values.vatEnabled} disabled={readOnly} onChange={(e) => set({ vatEnabled: e.target.checked })} />
            KDV Ekle ({rateText(vatRate)})
          </label>
          <div className="amounts-subtotal">
            <span>Ara toplam</span>
            <strong>{formatMoney(asKurus(subtotalOf(values))!)}</strong>
          </div>
        </div>
        {showErrors && errors.form && (
          <p className="field-error" role="alert">
            {errors.form}
          </p>
        )}
        <ul className="amounts-hints">
          <li>{values.vatEnabled ? 'KDV kayıtta eklenir; toplam, kayıttan sonra serviste görünür.' : 'Yazdıklarınızın toplamıdır; kesin toplamı kayıttan sonra servis gösterir.'}</li>
          {anyCardPart && <li>Stok kartlı parçalar kayıtta bu servis için ayrılır.</li>}
          {record.quoteId && <li>Bu servise bağlı teklif de bu tutarlarla güncellenir.</li>}
          {draft?.unsaved && <li>Mobilde kaydedilmemiş bir tutar taslağı olabilir. Burada kaydederseniz servisin tutarları bu formdakilerle değişir.</li>}
        </ul>
      </div>
    </FormPanel>
  );
}
