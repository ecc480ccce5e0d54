import { useEffect, useMemo, useRef, useState } from 'react';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { istanbulDay } from '../../foundation/format/dates';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { Field } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useToast } from '../../foundation/ui/Toasts';
import { getCard, listRecentMovements, type CardRow } from './api';
import { CardForm } from './CardForm';
import { useStockClients } from './clients';
import { money, rowOf } from './display';
import type { Currency } from './documentMoney';
import { PartPicker } from './PartPicker';
import { formatMilli, formatQuantity, isCountedUnit, milliOf, readTypedQuantity, STATUS_LABEL } from './quantity';
import { useRates, useReceiptWrite } from './queries';
import { CURRENCY_LABEL, CURRENCY_SIGN, formatDifference, needsRateQuestion, rate4Of, rateConfirmKey, rateDayAfterCurrencyChange, rateDifferenceBps, rateInputText, readTypedRate } from './rates';
import { lineMoney, newLine, receiptContent, receiptErrors, receiptTotals, VAT_RATES, type ReceiptValues } from './receiptModel';
import { RequestIdTable } from './requestTable';

const UNKNOWN_LEAVE = 'Stok girişi kayıtlı olabilir. Çıkmadan önce Stok hareketleri listesini kontrol edin; yeniden açarsanız ikinci bir giriş oluşabilir.';

interface Props {
  first: CardRow | null;
  /** Whether the user may see costs: the card form made on the way follows it. */
  finance: boolean;
  onDone(reference: string | null): void;
  onClose(): void;
  onDirty(dirty: boolean, text: string): void;
}

export function ReceiptForm({ first, finance, onDone, onClose, onDirty }: Props) {
  const today = istanbulDay(new Date());
  const { get } = useStockClients();
  const toast = useToast();
  const write = useReceiptWrite();
  const ids = useRef(new RequestIdTable());
  const [v, setV] = useState<ReceiptValues>(() => ({ day: today, supplier: '', documentNo: '', note: '', currency: 'TRY', rate: '', rateDay: '', vatMode: 'EXCLUSIVE', lines: first ? [newLine(first)] : [] }));
  const [rateTyped, setRateTyped] = useState(false);
  const [rateDaySet, setRateDaySet] = useState(false);
  const [tried, setTried] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [check, setCheck] = useState<string[] | 'reading' | null>(null);
  const [asking, setAsking] = useState<{ difference: string; bulletin: string } | null>(null);
  // "Yeni parça" shows the card form in the receipt's place; the receipt keeps its values meanwhile.
  const [making, setMaking] = useState(false);
  const confirmed = useRef(new Set<string>());
  const fx = v.currency !== 'TRY';
  const rates = useRates(fx && v.rateDay ? v.rateDay : null);
  const bulletin = fx && rates.data ? (v.currency === 'USD' ? rates.data.usd : rates.data.eur) : null;
  const bulletin4 = rate4Of(bulletin?.rate);

  // The bulletin's rate fills the field until the user types one.
  useEffect(() => {
    if (fx && !rateTyped && bulletin4 !== null) setV((x) => ({ ...x, rate: rateInputText(bulletin4) }));
  }, [fx, rateTyped, bulletin4]);

  const dirty = v.lines.length > 0 || v.supplier !== '' || v.documentNo !== '' || v.note !== '';
  useEffect(() => onDirty(dirty, unknown ? UNKNOWN_LEAVE : ''), [dirty, unknown, onDirty]);

  const errors = receiptErrors(v, today);
  const totals = receiptTotals(v);
  const set = (patch: Partial<ReceiptValues>) => setV((x) => ({ ...x, ...patch }));
  const setDay = (day: string) => setV((x) => ({ ...x, day, rateDay: x.currency !== 'TRY' && !rateDaySet ? day : x.rateDay }));
  const setCurrency = (c: Currency) => {
    setRateTyped(false);
    setV((x) => ({ ...x, currency: c, rate: '', rateDay: rateDayAfterCurrencyChange(x.currency, c, x.rateDay, x.day) }));
    if (c === 'TRY') setRateDaySet(false);
  };
  const addCard = (card: CardRow) => {
    const at = v.lines.findIndex((l) => l.card.publicId === card.publicId);
    if (at >= 0) {
      document.querySelector<HTMLInputElement>(`[data-qty="${card.publicId}"]`)?.focus();
      return;
    }
    if (v.lines.length >= 40) {
      setError('En fazla 40 kalem eklenebilir.');
      return;
    }
    set({ lines: [...v.lines, newLine(card)] });
    setTimeout(() => document.querySelector<HTMLInputElement>(`[data-qty="${card.publicId}"]`)?.focus(), 0);
  };
  const setLine = (i: number, patch: Partial<ReceiptValues['lines'][number]>) => set({ lines: v.lines.map((l, j) => (j === i ? { ...l, ...patch } : l)) });

  const send = () => {
    const content = receiptContent(v);
    const clientRequestId = ids.current.idFor(content);
    setError(null);
    write.submit(
      { ...content, clientRequestId },
      {
        onSuccess: (r) => {
          ids.current.forget(content);
          onDirty(false, '');
          toast(`Stok girişi kaydedildi · ${r.reference}`);
          onDone(r.reference);
        },
        onError: (e) => {
          const p = problemOf(e);
          if (p.code === 'STOCK_EXCHANGE_RATE_UNAVAILABLE') setError(p.detail ?? 'TCMB kuru şu anda alınamadı. Biraz sonra tekrar deneyin.');
          else if (isNoAnswer(p)) {
            setUnknown(true);
            setError('Kayıt sonucu bilinmiyor. Stok girişi kayıtlı olabilir. “Tekrar dene” aynı girişi bir kez daha gönderir; ikinci bir giriş oluşmaz.');
          } else if (p.status === 429) toast({ text: 'Çok fazla işlem gönderildi. Bir dakika sonra yeniden deneyin.', tone: 'bad' });
          else setError(composeWriteMessage(p));
        },
      },
    );
  };

  const submit = () => {
    setTried(true);
    if (errors.any || write.isPending) return;
    const typed = readTypedRate(v.rate);
    if (fx && typed.kind === 'ok' && needsRateQuestion(typed.rate4, bulletin4)) {
      const key = rateConfirmKey(v.currency, typed.rate4, v.rateDay);
      if (!confirmed.current.has(key)) {
        setAsking({ difference: formatDifference(rateDifferenceBps(typed.rate4, bulletin4!)), bulletin: rateInputText(bulletin4!) });
        return;
      }
    }
    send();
  };

  const checkMovements = async () => {
    setCheck('reading');
    try {
      const recent = await listRecentMovements(get, 50);
      const mine = new Set(v.lines.map((l) => l.card.publicId));
      setCheck(recent.filter((m) => m.category === 'IN' && m.type === 'PURCHASE_RECEIPT' && m.occurredOn === v.day && mine.has(m.card.publicId)).map((m) => `${m.card.name} · ${formatQuantity(m.quantity, null)} · ${m.document.reference ?? '—'}`));
    } catch {
      setCheck(['Hareketler okunamadı. Yeniden deneyin.']);
    }
  };

  const rateHint = !fx ? null : rates.isError ? 'Kur okunamadı; kuru elle girin.' : rates.data && !bulletin ? 'TCMB kuru bulunamadı; kuru elle girin.' : 'Alış anında sabitlenir; değiştirilebilir.';
  const sign = CURRENCY_SIGN[v.currency];
  const sameRate = v.lines.length > 0 && v.lines.every((l) => l.vatBps === v.lines[0]!.vatBps);
  const shown = (e: string | null) => (tried ? e : null);
  const lineErrors = useMemo(() => errors.lines, [errors.lines]);
  const takeNewCard = async (id: string) => {
    setMaking(false);
    try {
      const card = rowOf(await getCard(get, id));
      setV((x) => (x.lines.some((l) => l.card.publicId === id) || x.lines.length >= 40 ? x : { ...x, lines: [...x.lines, newLine(card)] }));
      setTimeout(() => document.querySelector<HTMLInputElement>(`[data-price="${id}"]`)?.focus(), 0);
    } catch {
      setError('Yeni parça okunamadı. Parçayı arayıp ekleyin.');
    }
  };
  if (making) {
    return (
      <CardForm
        card={null}
        startName=""
        startTab="general"
        finance={finance}
        onDirty={(d, text) => onDirty(d || dirty, d ? text : '')}
        onClose={() => setMaking(false)}
        onSaved={(id) => void takeNewCard(id)}
        onOpenCard={() => setMaking(false)}
      />
    );
  }
  return (
    <FormPanel
      title="Yeni stok girişi"
      subtitle="Tedarikçiden gelen parçaları stoğa ekleyin."
      submitLabel={unknown ? 'Tekrar dene' : 'Stok Girişini Kaydet'}
      pending={write.isPending}
      dirty={dirty}
      leaveText={unknown ? UNKNOWN_LEAVE : 'Kaydedilmemiş değişiklikler kaybolacak.'}
      problem={null}
      onSubmit={submit}
      onClose={onClose}
    >
      {error && (
        <div className="form-error" role="alert">
          <p>{error}</p>
          {unknown && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => void checkMovements()}>
              {check === 'reading' ? 'Okunuyor…' : 'Hareketleri denetle'}
            </button>
          )}
          {Array.isArray(check) && (check.length === 0 ? <p>Son hareketlerde bu girişin satırları görünmüyor. “Tekrar dene” ile gönderebilirsiniz.</p> : <p>Son hareketlerde bu güne ait giriş var: {check.join(', ')}</p>)}
        </div>
      )}
      <fieldset disabled={unknown} className="stk-section">
        <legend>Alış bilgileri</legend>
        <div className="stk-row">
          <Field label="Tedarikçi">{(c) => <input {...c} value={v.supplier} maxLength={200} onChange={(e) => set({ supplier: e.target.value })} />}</Field>
          <Field label="Belge / Fatura no">{(c) => <input {...c} value={v.documentNo} maxLength={60} onChange={(e) => set({ documentNo: e.target.value })} />}</Field>
        </div>
        <div className="stk-row">
          <Field label="Alış tarihi" error={shown(errors.day)}>
            {(c) => <input {...c} type="date" max={today} value={v.day} onChange={(e) => setDay(e.target.value)} />}
          </Field>
          <Field label="Depo">{(c) => <input {...c} value="Ana depo" readOnly />}</Field>
          <Field label="Para birimi">
            {(c) => (
              <select {...c} value={v.currency} onChange={(e) => setCurrency(e.target.value as Currency)}>
                {(['TRY', 'USD', 'EUR'] as const).map((x) => (
                  <option key={x} value={x}>
                    {CURRENCY_LABEL[x]}
                  </option>
                ))}
              </select>
            )}
          </Field>
        </div>
        {fx && (
          <div className="stk-row">
            <Field label={`Kur (alış anı) · 1 ${v.currency} = … ₺`} hint={rateHint} error={shown(errors.rate)}>
              {(c) => (
                <input
                  {...c}
                  inputMode="decimal"
                  value={v.rate}
                  maxLength={13}
                  onChange={(e) => {
                    setRateTyped(true);
                    set({ rate: e.target.value });
                  }}
                />
              )}
            </Field>
            <Field label="Kur tarihi" error={shown(errors.rateDay)}>
              {(c) => (
                <input
                  {...c}
                  type="date"
                  max={today}
                  value={v.rateDay}
                  onChange={(e) => {
                    setRateDaySet(true);
                    set({ rateDay: e.target.value });
                  }}
                />
              )}
            </Field>
            <Field label="TL karşılığı">{(c) => <input {...c} readOnly value={totals?.tlTotal != null ? money(v.vatMode ? totals.tlTotal : totals.tlNet) : '—'} />}</Field>
          </div>
        )}
      </fieldset>
      <fieldset disabled={unknown} className="stk-section">
        <legend>Parçalar · {v.lines.length} kalem</legend>
        <PartPicker onPick={addCard} />
        <button type="button" className="btn btn-secondary btn-small" onClick={() => setMaking(true)}>
          Yeni parça
        </button>
        <div className="stk-segments" role="radiogroup" aria-label="KDV">
          {(['EXCLUSIVE', 'INCLUSIVE'] as const).map((m) => (
            <button key={m} type="button" role="radio" aria-checked={v.vatMode === m} className={`stk-segment ${v.vatMode === m ? 'is-active' : ''}`} onClick={() => set({ vatMode: m })}>
              {m === 'EXCLUSIVE' ? 'KDV hariç' : 'KDV dahil'}
            </button>
          ))}
        </div>
        {v.lines.map((l, i) => {
          const m = lineMoney(l, v);
          const onHand = milliOf(l.card.onHandQuantity) ?? 0;
          const q = readTypedQuantity(l.quantity);
          const added = q.kind === 'ok' ? Math.round((q.milli * (milliOf(l.card.packageQuantity) ?? 1000)) / 1000) : null;
          const measured = !isCountedUnit(l.card.unit);
          const after = added === null ? null : onHand + added;
          return (
            <div key={l.card.publicId} className="stk-line" role="group" aria-label={l.card.name}>
              <div className="stk-line-head">
                <strong>{l.card.name}</strong>
                {!l.card.isActive && <span className="stk-tag">Pasif</span>}
                <small>
                  {l.card.shortCode ?? '—'} · {l.card.brand || '—'}
                </small>
                <button type="button" className="btn btn-ghost btn-small" onClick={() => set({ lines: v.lines.filter((_, j) => j !== i) })}>
                  Satırı kaldır
                </button>
              </div>
              <div className="stk-row">
                <Field label={`Miktar (${measured ? 'ambalaj' : formatQuantity('1', l.card.unit).slice(2)})`} hint={measured && added !== null ? `= ${formatQuantity(String(added / 1000), l.card.unit)}` : undefined} error={shown(lineErrors[i]?.quantity ?? null)}>
                  {(c) => <input {...c} data-qty={l.card.publicId} inputMode="decimal" value={l.quantity} maxLength={11} onChange={(e) => setLine(i, { quantity: e.target.value })} />}
                </Field>
                <Field label={`Birim alış (${CURRENCY_LABEL[v.currency]})`} error={shown(lineErrors[i]?.price ?? null)}>
                  {(c) => <input {...c} data-price={l.card.publicId} inputMode="decimal" value={l.price} maxLength={20} onChange={(e) => setLine(i, { price: e.target.value })} />}
                </Field>
                <Field label="KDV">
                  {(c) => (
                    <select {...c} value={l.vatBps} onChange={(e) => setLine(i, { vatBps: Number(e.target.value) })}>
                      {VAT_RATES.map((r) => (
                        <option key={r} value={r}>
                          %{r / 100}
                        </option>
                      ))}
                    </select>
                  )}
                </Field>
                <p className="stk-line-total">
                  Toplam ({CURRENCY_LABEL[v.currency]}): {m ? `${money(v.vatMode === 'INCLUSIVE' ? m.total : m.net).replace('₺', '')}${sign}` : '—'}
                </p>
              </div>
              <p className="stk-effect">
                Mevcut {formatQuantity(l.card.onHandQuantity, l.card.unit)} <span className={`stk-badge stk-${l.card.status.toLowerCase()}`}>{STATUS_LABEL[l.card.status]}</span> →{' '}
                {after === null ? '—' : `Giriş sonrası ${formatMilli(after)}`}
                {fx && m?.tlNet != null && ` · TL karşılığı ${money(m.tlNet)}`}
              </p>
            </div>
          );
        })}
        {tried && v.lines.length === 0 && (
          <p role="alert" className="form-error">
            Parça ekleyin.
          </p>
        )}
        <Field label="Not">{(c) => <textarea {...c} placeholder="İsteğe bağlı açıklama ekleyin" value={v.note} maxLength={500} onChange={(e) => set({ note: e.target.value })} />}</Field>
        <dl className="stk-totals">
          <div>
            <dt>Ara toplam</dt>
            <dd>{totals ? `${money(totals.net).replace('₺', '')}${sign}` : '—'}</dd>
          </div>
          <div>
            <dt>{sameRate ? `KDV (%${v.lines[0]!.vatBps / 100})` : 'KDV'}</dt>
            <dd>{totals ? `${money(totals.vat).replace('₺', '')}${sign}` : '—'}</dd>
          </div>
          <div>
            <dt>Genel toplam</dt>
            <dd>{totals ? `${money(totals.total).replace('₺', '')}${sign}` : '—'}</dd>
          </div>
          {fx && (
            <>
              <div>
                <dt>Kur</dt>
                <dd>{readTypedRate(v.rate).kind === 'ok' ? `${v.rate} ₺` : '—'}</dd>
              </div>
              <div>
                <dt>TL karşılığı</dt>
                <dd>{totals?.tlTotal != null ? money(totals.tlTotal) : '—'}</dd>
              </div>
            </>
          )}
        </dl>
        {errors.total && tried && <p role="alert">{errors.total}</p>}
        <p className="stk-muted">{v.lines.length} kalem · Stok ve ortalama maliyet TL karşılığıyla güncellenir.</p>
      </fieldset>
      {asking && (
        <ConfirmDialog
          title="Kur farklı"
          text={`Kur TCMB kurundan ${asking.difference} farklı (TCMB: ${asking.bulletin} ₺). Yine de kaydet?`}
          confirmLabel="Yine de kaydet"
          onCancel={() => setAsking(null)}
          onConfirm={() => {
            const typed = readTypedRate(v.rate);
            if (typed.kind === 'ok') confirmed.current.add(rateConfirmKey(v.currency, typed.rate4, v.rateDay));
            setAsking(null);
            send();
          }}
        />
      )}
    </FormPanel>
  );
}
