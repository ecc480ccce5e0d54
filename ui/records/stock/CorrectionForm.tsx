import { useEffect, useRef, useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { istanbulDay } from '../../foundation/format/dates';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { Field } from '../../foundation/ui/Field';
import { useToast } from '../../foundation/ui/Toasts';
import type { CardDetail } from './api';
import { correctionAfter, correctionQuantityCheck, dayCheck, noteCheck, reservedImpact, type CorrectionKind } from './lineChecks';
import { formatMilli, formatQuantity, milliOf, milliText, readTypedQuantity, STATUS_LABEL, statusOf } from './quantity';
import { useAdjustmentWrite } from './queries';
import { RequestIdTable } from './requestTable';

const KINDS: { id: CorrectionKind; label: string }[] = [
  { id: 'IN', label: 'Giriş' },
  { id: 'OUT', label: 'Çıkış' },
  { id: 'COUNT', label: 'Sayım' },
];

interface Props {
  card: CardDetail;
  onDirty(dirty: boolean): void;
  onDone(): void;
}

export function CorrectionForm({ card, onDirty, onDone }: Props) {
  const today = istanbulDay(new Date());
  const [kind, setKind] = useState<CorrectionKind>('COUNT');
  const [qty, setQty] = useState('');
  const [day, setDay] = useState(today);
  const [note, setNote] = useState('');
  const [tried, setTried] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [askReserved, setAskReserved] = useState<number | null>(null);
  const ids = useRef(new RequestIdTable());
  const write = useAdjustmentWrite();
  const toast = useToast();

  const dirty = qty !== '' || note !== '' || kind !== 'COUNT';
  useEffect(() => onDirty(dirty), [dirty, onDirty]);
  useEffect(() => () => onDirty(false), [onDirty]);

  const onHand = milliOf(card.quantities.onHand) ?? 0;
  const available = milliOf(card.quantities.available) ?? 0;
  const typed = readTypedQuantity(qty);
  const errors = {
    qty: correctionQuantityCheck(qty, card.unit, kind, onHand),
    day: dayCheck(day, today, 'Tarih'),
    note: noteCheck(note, true),
  };
  const ok = !errors.qty && !errors.day && !errors.note;
  const min = milliOf(card.minStockQuantity);
  const crit = milliOf(card.criticalStockQuantity);
  const after = typed.kind === 'ok' ? correctionAfter(kind, onHand, typed.milli) : null;

  const send = () => {
    if (typed.kind !== 'ok') return;
    const content = { kind, quantity: milliText(typed.milli), occurredOn: day, note: note.trim() };
    const clientRequestId = ids.current.idFor(content);
    setError(null);
    write.submit(
      { card: card.publicId, body: { ...content, clientRequestId } },
      {
        onSuccess: (r) => {
          ids.current.forget(content);
          toast(kind !== 'COUNT' ? 'Düzeltme kaydedildi.' : r.movement ? 'Sayım kaydedildi.' : 'Sayım kaydedildi. Fark yok, stok hareketi yazılmadı.');
          onDone();
        },
        onError: (e) => {
          const p = problemOf(e);
          if (isNoAnswer(p)) {
            setUnknown(true);
            setError('Kayıt sonucu bilinmiyor.');
          } else if (p.status === 404) setError('Stok kartı bulunamadı. Kartı yeniden açın.');
          else if (p.code === 'STOCK_INSUFFICIENT') setError(`Stok yetersiz. Raftaki miktardan fazlası düşülemez. Rafta ${formatQuantity(card.quantities.onHand, card.unit)} var.`);
          else if (p.status === 429) toast({ text: 'Çok fazla işlem gönderildi. Bir dakika sonra yeniden deneyin.', tone: 'bad' });
          else setError(composeWriteMessage(p));
        },
      },
    );
  };

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    setTried(true);
    if (!ok || typed.kind !== 'ok' || write.isPending) return;
    const eat = reservedImpact(kind, onHand, available, typed.milli);
    if (eat > 0) setAskReserved(eat);
    else send();
  };

  const shownError = (v: string | null) => (tried ? v : null);
  return (
    <form className="stk-correction card" onSubmit={submit} aria-label="Düzeltme hareketi ekle">
      <h3>Düzeltme hareketi ekle</h3>
      <div className="stk-segments" role="radiogroup" aria-label="Düzeltme türü">
        {KINDS.map((k) => (
          <button key={k.id} type="button" role="radio" aria-checked={kind === k.id} className={`stk-segment ${kind === k.id ? 'is-active' : ''}`} disabled={unknown} onClick={() => setKind(k.id)}>
            {k.label}
          </button>
        ))}
      </div>
      <div className="stk-row">
        <Field label={kind === 'COUNT' ? 'Sayılan miktar' : 'Miktar'} error={shownError(errors.qty)}>
          {(c) => <input {...c} inputMode="decimal" value={qty} maxLength={12} disabled={unknown} onChange={(e) => setQty(e.target.value)} />}
        </Field>
        <Field label="Tarih" error={shownError(errors.day)}>
          {(c) => <input {...c} type="date" max={today} value={day} disabled={unknown} onChange={(e) => setDay(e.target.value)} />}
        </Field>
      </div>
      <Field label="Açıklama" error={shownError(errors.note)}>
        {(c) => <textarea {...c} placeholder="Neden düzeltiliyor?" value={note} maxLength={500} disabled={unknown} onChange={(e) => setNote(e.target.value)} />}
      </Field>
      <p className="stk-effect" aria-live="polite">
        Stok etkisi: Rafta {formatQuantity(card.quantities.onHand, card.unit)} <span className={`stk-badge stk-${card.status.toLowerCase()}`}>{STATUS_LABEL[card.status]}</span> →{' '}
        {after === null ? (
          '—'
        ) : (
          <>
            {kind === 'COUNT' ? 'Sayım sonrası' : 'Kayıttan sonra'} {formatMilli(after)} <span className={`stk-badge stk-${statusOf(after, min, crit).toLowerCase()}`}>{STATUS_LABEL[statusOf(after, min, crit)]}</span>
            {kind === 'COUNT' && (after === onHand ? ' · Fark yok' : ` · Fark ${after - onHand > 0 ? '+' : '−'}${formatMilli(Math.abs(after - onHand))}`)}
          </>
        )}
      </p>
      {error && (
        <p role="alert" className="stk-error">
          {error}
        </p>
      )}
      <div className="stk-row">
        <button type="button" className="btn btn-secondary" onClick={onDone} disabled={write.isPending}>
          Vazgeç
        </button>
        <button type="submit" className="btn btn-primary" disabled={write.isPending}>
          {write.isPending ? 'Kaydediliyor…' : unknown ? 'Tekrar dene' : 'Düzeltmeyi kaydet'}
        </button>
      </div>
      {askReserved !== null && (
        <ConfirmDialog
          title="Ayrılan stok etkilenir"
          text={`Bu miktar servislerde ayrılan ${formatMilli(askReserved)} parçayı da etkiler. Yine de kaydet?`}
          confirmLabel="Yine de kaydet"
          onConfirm={() => {
            setAskReserved(null);
            send();
          }}
          onCancel={() => setAskReserved(null)}
        />
      )}
    </form>
  );
}
