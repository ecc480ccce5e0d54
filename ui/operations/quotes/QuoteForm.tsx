import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { isNoAnswer, wrapProblem } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { useMe } from '../../foundation/app/hooks';
import { useWriteAction } from '../../foundation/app/useWriteAction';
import { asKurus, formatMoney } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { Spinner } from '../../foundation/ui/Spinner';
import { useServiceClients } from '../service-amounts/clients';
import { LineEditor } from '../service-amounts/LineEditor';
import { rateText } from '../service-amounts/lineMath';
import { listActiveServicesForVehicle } from '../services/api';
import { createQuote, type CreateQuoteBody, type Quote, type QuoteWriteAnswer } from './api';
import { saveEdit } from './mutations';
import { useProfitPercent, useQuoteClients } from './queries';
import { quoteAccess } from './quoteRules';
import {
  buildCreateBody,
  buildPricingBody,
  duplicateValues,
  eligibleService,
  hasQuoteErrors,
  missingCostText,
  missingCostTitles,
  newQuoteValues,
  NOTE_MAX,
  sameCreate,
  samePricing,
  totalsOf,
  validateQuote,
  valuesFromQuote,
  type QuoteValues,
} from './quoteForm';
import { QuoteParties, type PickedCustomer, type PickedVehicle } from './QuoteParties';

export type QuoteFormMode =
  | { kind: 'create'; customer?: PickedCustomer | null; vehicle?: PickedVehicle | null }
  | { kind: 'edit'; quote: Quote }
  | { kind: 'duplicate'; quote: Quote };

interface Props {
  mode: QuoteFormMode;
  onSaved: (quote: QuoteWriteAnswer | null, created: boolean) => void;
  onClose: () => void;
}

const money = (cents: number) => formatMoney(asKurus(cents) ?? asKurus(0)!);
const sentence = (text: string): Problem => ({ kind: 'http', status: 409, message: text, detail: text });

function initialValues(mode: QuoteFormMode): QuoteValues {
  if (mode.kind === 'edit') return valuesFromQuote(mode.quote);
  if (mode.kind === 'duplicate') return duplicateValues(mode.quote);
  return newQuoteValues();
}

export function QuoteForm({ mode, onSaved, onClose }: Props) {
  const editing = mode.kind === 'edit';
  const c = useQuoteClients();
  const lines = useServiceClients();
  const profit = useProfitPercent();
  const [values, setValues] = useState<QuoteValues>(() => initialValues(mode));
  const [base, setBase] = useState<QuoteValues>(() => initialValues(mode));
  const [stamp, setStamp] = useState(editing ? mode.quote.updatedAt : '');
  const [customer, setCustomer] = useState<PickedCustomer | null>(mode.kind === 'create' ? (mode.customer ?? null) : null);
  const [vehicle, setVehicle] = useState<PickedVehicle | null>(mode.kind === 'create' ? (mode.vehicle ?? null) : null);
  const [tried, setTried] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [asking, setAsking] = useState<string[] | null>(null);
  const [vatRuleOn, setVatRuleOn] = useState(false);
  const [key] = useState(() => newRequestId('quoteCreate'));
  const held = useRef<CreateQuoteBody | null>(null);
  const pricingUnanswered = useRef(false);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let live = true;
    void lines.lineVatRule().then((on) => live && setVatRuleOn(on), () => undefined);
    return () => {
      live = false;
    };
  }, [lines]);

  // Only a user who may change a service's amounts ties a new quote to the vehicle's open
  // service; for anyone else the service saves it as a waiting quote, so there is nothing to check.
  const me = useMe();
  const links = c.demo || quoteAccess(me.data?.membership).detach;
  const vehicleId = editing || !links ? null : (vehicle?.publicId ?? null);
  const active = useQuery({
    queryKey: ['quote-form', c.scope, 'active', vehicleId ?? ''],
    queryFn: () => listActiveServicesForVehicle(c.get, vehicleId!),
    enabled: vehicleId !== null,
    retry: false,
  });
  const eligible = active.data ? eligibleService(active.data) : null;

  const save = useWriteAction({
    mutationFn: async (): Promise<{ quote: QuoteWriteAnswer | null; created: boolean }> => {
      if (!editing) {
        const body = buildCreateBody(values, key, customer?.publicId ?? null, vehicle?.publicId ?? null);
        if (held.current && !sameCreate(held.current, body)) {
          throw new Error('held');
        }
        try {
          return { quote: await createQuote(c.write, body), created: true };
        } catch (e) {
          if (isNoAnswer(problemOf(e))) held.current = body;
          throw e;
        }
      }
      const pricing = samePricing(values, base) ? null : buildPricingBody(values, stamp);
      const note = values.note.trim() === base.note.trim() ? null : { value: values.note.trim() === '' ? null : values.note.trim() };
      const quote = await saveEdit(
        c.write,
        mode.quote.publicId,
        { pricing, note, pricingUnanswered: pricingUnanswered.current },
        (answer) => {
          setStamp(answer.updatedAt);
          setBase((b) => ({ ...values, note: b.note }));
        },
        () => {
          pricingUnanswered.current = true;
        },
      );
      return { quote, created: false };
    },
  });

  const errors = validateQuote(values, editing);
  const shown = tried ? errors : { lines: {} };

  const focusFirstInvalid = () =>
    setTimeout(() => document.querySelector<HTMLElement>('.quote-form .is-invalid, .quote-form [aria-invalid="true"]')?.focus(), 0);

  const send = () => {
    setProblem(null);
    save.submit(undefined, {
      onSuccess: (r) => onSaved(r.quote, r.created),
      onError: (e) => {
        if (e instanceof Error && e.message === 'held') {
          setProblem(sentence('Önceki deneme kaydedilmiş olabilir. Değişikliği göndermeden önce formu kapatıp teklif listesini kontrol edin.'));
          return;
        }
        setProblem(problemOf(e));
      },
    });
  };

  /** A new quote checks the vehicle's open services again: the one shown must still be the one. */
  const recheckAndSend = async () => {
    if (vehicleId === null) return send();
    setChecking(true);
    try {
      const fresh = eligibleService(await listActiveServicesForVehicle(c.get, vehicleId));
      if ((fresh?.publicId ?? null) !== (eligible?.publicId ?? null)) {
        void active.refetch();
        setProblem(
          sentence(
            fresh
              ? 'Bu araç için bir servis açılmış: teklif o servise bağlanacak. Aşağıdaki bilgiyi okuyup yeniden kaydedin.'
              : 'Bu aracın açık servisi artık yok ya da bir teklifi var: teklif bir servise bağlanmayacak. Yeniden kaydedin.',
          ),
        );
        return;
      }
    } catch (e) {
      setProblem(wrapProblem(problemOf(e), 'Aracın açık servisleri okunamadı. Teklif gönderilmedi.'));
      return;
    } finally {
      setChecking(false);
    }
    send();
  };

  const submit = (confirmedCosts = false) => {
    setTried(true);
    if (hasQuoteErrors(errors)) {
      focusFirstInvalid();
      return;
    }
    if (!editing && !confirmedCosts) {
      const titles = missingCostTitles(values);
      if (titles.length > 0) {
        setAsking(titles);
        return;
      }
    }
    if (editing) send();
    else void recheckAndSend();
  };

  const changeCustomer = (next: PickedCustomer | null) => {
    setCustomer(next);
    setVehicle(null);
    held.current = null;
    setProblem(null);
  };
  const changeVehicle = (next: PickedVehicle | null) => {
    setVehicle(next);
    if (next?.customer && !customer) setCustomer(next.customer);
    held.current = null;
    setProblem(null);
  };

  const totals = totalsOf(values);
  const dirty = !samePricing(values, base) || values.note !== base.note || (!editing && (customer !== null || vehicle !== null));
  const blockedByCheck = !editing && vehicleId !== null && (active.isPending || active.isError);
  const title = editing ? 'Teklifi Düzenle' : 'Yeni Teklif';
  const subtitle = editing ? mode.quote.quoteNumber : 'Müşteri ve araç için kalemli teklif hazırlayın.';
  const submitLabel = editing ? 'Kaydet' : eligible ? 'Aktif Servise Bağla' : 'Teklifi Kaydet';

  return (
    <FormPanel
      title={title}
      subtitle={subtitle}
      submitLabel={submitLabel}
      submitDisabled={blockedByCheck || checking}
      pending={save.isPending || checking}
      dirty={dirty}
      problem={problem}
      onSubmit={() => submit()}
      onClose={onClose}
    >
      <div className="quote-form">
        {editing ? (
          <p className="hint">{`${mode.quote.customerNameSnapshot?.trim() || 'Müşterisiz Teklif'} · ${mode.quote.vehiclePlateSnapshot ? formatPlate(mode.quote.vehiclePlateSnapshot) : 'Araçsız Teklif'}. Müşteri ve araç burada değişmez.`}</p>
        ) : (
          <QuoteParties customer={customer} vehicle={vehicle} onCustomer={changeCustomer} onVehicle={changeVehicle} />
        )}
        {vehicleId !== null && active.isPending && (
          <p className="hint" role="status">
            <Spinner /> Açık servisler kontrol ediliyor…
          </p>
        )}
        {vehicleId !== null && active.isError && (
          <div className="form-error" role="alert">
            <p>Aracın açık servisleri okunamadı. Teklifi kaydetmek için yeniden deneyin.</p>
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void active.refetch()}>
              Yeniden dene
            </button>
          </div>
        )}
        {eligible && (
          <div className="notice-band" role="status">
            <p>
              <strong>Bu aracın açık bir servisi var.</strong>
              <br />
              {[eligible.serviceNumber, eligible.serviceType].filter(Boolean).join(' · ')}
              <br />
              Teklif kaydedilince onaylanır ve bu servise bağlanır; servisin kalemleri ve tutarları bu teklifle değişir, stok ayrılır.
            </p>
          </div>
        )}
        <LineEditor
          lines={values.lines}
          onChange={(next) => setValues((v) => ({ ...v, lines: next }))}
          errors={shown.lines}
          readOnly={false}
          vatRuleOn={vatRuleOn}
          searchParts={lines.searchParts}
        />
        <div className="quote-amounts">
          <label className="field">
            <span className="field-label">İşçilik Ücreti</span>
            <span className={`input-affix ${shown.labor ? 'is-invalid' : ''}`}>
              <input inputMode="decimal" maxLength={20} value={values.labor} aria-invalid={shown.labor !== undefined} onChange={(e) => setValues((v) => ({ ...v, labor: e.target.value }))} />
              <span className="affix affix-end">₺</span>
            </span>
            {shown.labor && <span className="field-error">{shown.labor}</span>}
          </label>
          <label className="field">
            <span className="field-label">İşçilik İskontosu</span>
            <span className={`input-affix ${shown.discount ? 'is-invalid' : ''}`}>
              <input inputMode="decimal" maxLength={20} value={values.discount} aria-invalid={shown.discount !== undefined} onChange={(e) => setValues((v) => ({ ...v, discount: e.target.value }))} />
              <span className="affix affix-end">₺</span>
            </span>
            {shown.discount && <span className="field-error">{shown.discount}</span>}
          </label>
          <label className="switch-field">
            <input type="checkbox" role="switch" checked={values.vatEnabled} onChange={(e) => setValues((v) => ({ ...v, vatEnabled: e.target.checked }))} />
            {`KDV Ekle (${rateText(2000)})`}
          </label>
        </div>
        <label className="field">
          <span className="field-label">Teklif notu (PDF'te gösterilecektir)</span>
          <textarea
            rows={3}
            maxLength={NOTE_MAX + 50}
            placeholder="Müşteriye iletmek istediğiniz notu yazın."
            value={values.note}
            aria-invalid={shown.note !== undefined}
            onChange={(e) => setValues((v) => ({ ...v, note: e.target.value }))}
          />
          <span className="hint">Teklif PDF'inde görünür. Servise taşınmaz.</span>
          {shown.note && <span className="field-error">{shown.note}</span>}
        </label>
        <dl className="quote-totals">
          <dt>İşlemler</dt>
          <dd>{money(totals.operations)}</dd>
          <dt>Parçalar</dt>
          <dd>{money(totals.parts)}</dd>
          <dt>İşçilik Ücreti</dt>
          <dd>{money(totals.labor)}</dd>
          <dt>İşçilik İskontosu</dt>
          <dd>{`−${money(totals.discount)}`}</dd>
          {values.vatEnabled && (
            <>
              <dt>KDV (%20)</dt>
              <dd>Kayıtta eklenir</dd>
            </>
          )}
          <dt className="strong">Toplam Tutar</dt>
          <dd className="strong" data-testid="quote-form-total">
            {money(totals.total)}
          </dd>
        </dl>
        <p className="hint">
          {values.vatEnabled
            ? 'KDV hariç, yazdıklarınızın toplamıdır; KDV ve kesin toplam kayıt sonrası teklifte görünür.'
            : 'Yazdıklarınızın toplamıdır; kesin toplamı kayıt sonrası teklif gösterir.'}
        </p>
        {shown.form && (
          <p className="field-error" role="alert">
            {shown.form}
          </p>
        )}
      </div>
      {asking && (
        <ConfirmDialog
          title="Alış fiyatı eksik"
          text={missingCostText(asking, profit.known ? profit.percent : null)}
          cancelLabel="Vazgeç"
          confirmLabel="Alış fiyatlarını doldur"
          confirmTone="primary"
          middle={{
            label: 'Yine de kaydet',
            onClick: () => {
              setAsking(null);
              submit(true);
            },
          }}
          onCancel={() => setAsking(null)}
          onConfirm={() => {
            setAsking(null);
            setTimeout(() => {
              const rows = Array.from(document.querySelectorAll<HTMLElement>('.quote-form .line-row'));
              for (const row of rows) {
                const cost = row.querySelector<HTMLInputElement>('[data-field="unitCost"]');
                if (cost && cost.value.trim() === '' && row.querySelector<HTMLSelectElement>('select.line-kind')?.value === 'PART') {
                  cost.focus();
                  return;
                }
              }
            }, 0);
          }}
        />
      )}
    </FormPanel>
  );
}
