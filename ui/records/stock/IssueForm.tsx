import { useQueries } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { problemOf } from '../../foundation/api/problem';
import { istanbulDay } from '../../foundation/format/dates';
import { formatCents, kurus, moneyInputText, parseMoneyInput } from '../../foundation/format/money';
import { formatPlate } from '../../foundation/format/plate';
import { Field } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useToast } from '../../foundation/ui/Toasts';
import { getService, listServices, type Service } from '../../operations/services/api';
import { listCustomers, type Customer } from '../customers/api';
import { getCard, type CardDetail, type CardRow, type IssueBody } from './api';
import { useStockClients } from './clients';
import { AMOUNT_CEILING, costOf, saleLineMoney, sumLines, vatByRate } from './documentMoney';
import { microMoney } from './display';
import { dayCheck, issueQuantityCheck, noteCheck, salePriceCheck, type IssueReason } from './lineChecks';
import { PartPicker } from './PartPicker';
import { RecordPicker } from './RecordPicker';
import { formatMilli, formatQuantity, milliOf, milliText, readTypedQuantity, STATUS_LABEL, statusOf } from './quantity';
import { stockKeys, useIssueWrite, useServiceLinesWrite } from './queries';
import { RequestIdTable } from './requestTable';

const WASTAGE_REASONS = [
  ['DAMAGED', 'Kırık / hasarlı'],
  ['EXPIRED', 'Son kullanma tarihi geçti'],
  ['LOST_OR_STOLEN', 'Kayıp / çalıntı'],
  ['DEFECTIVE', 'Hatalı ürün'],
  ['OTHER', 'Diğer'],
] as const;

interface Line {
  card: CardRow;
  quantity: string;
  price: string;
  vatBps: number | null;
  includesVat: boolean;
  short?: string;
}

interface Props {
  first: CardRow | null;
  reason: IssueReason;
  onDone(): void;
  onClose(): void;
  onDirty(dirty: boolean, text: string): void;
  onReceipt(first: CardRow): void;
}

const serviceText = (x: Service) => `${x.serviceNumber} · ${x.vehicle ? formatPlate(x.vehicle.plateNumber) : '—'}`;

function newLine(card: CardRow): Line {
  const vat = card.defaultVatRateBps;
  return { card, quantity: '1', price: card.defaultSaleUnitCents === null ? '' : moneyInputText(kurus(card.defaultSaleUnitCents)), vatBps: vat !== null && [0, 100, 1000, 2000].includes(vat) ? vat : null, includesVat: card.defaultPriceIncludesVat };
}

const UNKNOWN: Record<IssueReason, string> = {
  SALE: 'Stok çıkışı kayıtlı olabilir. Çıkmadan önce Stok hareketleri listesini kontrol edin; yeniden açarsanız ikinci bir çıkış oluşabilir.',
  WASTAGE: 'Stok çıkışı kayıtlı olabilir. Çıkmadan önce Stok hareketleri listesini kontrol edin; yeniden açarsanız ikinci bir çıkış oluşabilir.',
  SERVICE: 'Parçalar servise eklenmiş olabilir. Çıkmadan önce servisi kontrol edin; yeniden eklerseniz parçalar iki kez eklenebilir.',
};

export function IssueForm({ first, reason: startReason, onDone, onClose, onDirty, onReceipt }: Props) {
  const today = istanbulDay(new Date());
  const { get, scope } = useStockClients();
  const toast = useToast();
  const issue = useIssueWrite();
  const serviceWrite = useServiceLinesWrite();
  const ids = useRef(new RequestIdTable());
  const [reason, setReason] = useState<IssueReason>(startReason);
  const [day, setDay] = useState(today);
  const [note, setNote] = useState('');
  const [wastage, setWastage] = useState('');
  const [lines, setLines] = useState<Line[]>(first ? [newLine(first)] : []);
  const [customer, setCustomer] = useState<Customer | null>(null);
  const [service, setService] = useState<Service | null>(null);
  const [tried, setTried] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [short, setShort] = useState<CardRow | null>(null);
  // What a service-use send found on the service, so a lost answer can be checked by reading it.
  const sent = useRef<{ service: string; before: Set<string>; cards: string[] } | null>(null);
  const [serviceCheck, setServiceCheck] = useState<'read-failed' | 'unknown' | null>(null);
  const [checking, setChecking] = useState(false);
  const pending = issue.isPending || serviceWrite.isPending;


  const dirty = lines.length > 0 || note !== '' || customer !== null || service !== null;
  useEffect(() => onDirty(dirty, unknown ? UNKNOWN[reason] : 'Kaydedilmemiş değişiklikler kaybolacak.'), [dirty, unknown, reason, onDirty]);

  // Each line's card is read afresh: the list row knows the shelf, not what services hold back.
  const details = useQueries({
    queries: lines.map((l) => ({ queryKey: stockKeys.card(scope, l.card.publicId), queryFn: () => getCard(get, l.card.publicId), retry: false, staleTime: 0 })),
  });
  const detailOf = (i: number): CardDetail | undefined => details[i]?.data;
  const reading = details.some((d) => d.isPending);
  const availableOf = (i: number): number | null => {
    const d = detailOf(i);
    return d ? milliOf(d.quantities.available) : null;
  };
  const lineErrors = lines.map((l, i) => {
    const available = availableOf(i);
    return {
      quantity: issueQuantityCheck(l.quantity, l.card.unit, reason, reason === 'SERVICE' ? null : available),
      price: reason === 'SALE' ? salePriceCheck(l.price) : null,
      vat: reason === 'SALE' && l.vatBps === null ? 'KDV oranı seçin.' : null,
      passive: reason === 'SERVICE' && !l.card.isActive ? 'Pasif parça servise eklenemez.' : null,
    };
  });
  const errors = {
    day: reason === 'SERVICE' ? null : dayCheck(day, today, 'Çıkış tarihi'),
    who: reason === 'SALE' && !customer ? 'Müşteri seçin.' : reason === 'SERVICE' && !service ? 'Servis seçin.' : null,
    wastage: reason === 'WASTAGE' && !wastage ? 'Fire nedeni seçin.' : null,
    note: reason === 'SERVICE' ? null : noteCheck(note, reason === 'WASTAGE'),
  };
  const money = reason === 'SALE'
    ? lines.map((l) => {
        const q = readTypedQuantity(l.quantity);
        const p = parseMoneyInput(l.price);
        return q.kind === 'ok' && p.ok && p.value !== null && l.vatBps !== null ? { rateBps: l.vatBps, money: saleLineMoney(q.milli, p.value, l.includesVat, l.vatBps) } : null;
      })
    : [];
  const known = money.every(Boolean) ? (money as { rateBps: number; money: ReturnType<typeof saleLineMoney> }[]) : null;
  const totals = known ? sumLines(known.map((m) => m.money)) : null;
  const tooBig = known !== null && (known.some((m) => m.money.total > AMOUNT_CEILING) || (totals !== null && totals.total > AMOUNT_CEILING));
  // Wastage and service use show what the parts cost, from each card's TL average.
  const costed = reason !== 'SALE' && details.some((d) => d.data?.cost !== undefined);
  const lineCosts = lines.map((l, i) => {
    const cost = detailOf(i)?.cost;
    const q = readTypedQuantity(l.quantity);
    if (!cost || cost.basis !== 'TL' || q.kind !== 'ok') return null;
    return costOf(q.milli, cost.averageUnitCostCents);
  });
  const costUnknown = lines.some((_, i) => detailOf(i)?.cost?.basis === 'FX_INDEXED');
  const costSum = lineCosts.every((c) => c !== null) ? lineCosts.reduce<number>((n, c) => n + c!, 0) : null;
  const invalid = tooBig || lines.length === 0 || Object.values(errors).some(Boolean) || lineErrors.some((e) => e.quantity || e.price || e.vat || e.passive);

  const setLine = (i: number, patch: Partial<Line>) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)));
  const add = (card: CardRow) => {
    if (lines.some((l) => l.card.publicId === card.publicId)) return;
    if (lines.length >= 40) return setError('En fazla 40 kalem eklenebilir.');
    setLines((ls) => [...ls, newLine(card)]);
  };

  const failText = (e: Error) => {
    const p = problemOf(e);
    if (p.status === 429) {
      toast({ text: 'Çok fazla işlem gönderildi. Bir dakika sonra yeniden deneyin.', tone: 'bad' });
      return;
    }
    if (isNoAnswer(p) && reason === 'SERVICE') {
      // The service-use write carries no request id: a blind resend could add the parts twice.
      setUnknown(true);
      setServiceCheck('unknown');
      setError('Kayıt sonucu bilinmiyor. Parçalar servise eklenmiş olabilir. Yeniden eklerseniz iki kez eklenebilir; önce servisi yeniden okuyun.');
      return;
    }
    if (p.code === 'STOCK_CARD_PASSIVE' && reason === 'SERVICE') {
      setError(`Parça eklenemedi. ${p.detail ?? 'Pasif parça servise eklenemez. Parçayı kullanmak için önce kartından “Aktif” yapın.'}`);
      return;
    }
    if (isNoAnswer(p)) {
      setUnknown(true);
      setError(reason === 'SERVICE' ? 'Kayıt sonucu bilinmiyor. Parçalar servise eklenmiş olabilir. Yeniden eklerseniz iki kez eklenebilir; önce servisi yeniden okuyun.' : 'Kayıt sonucu bilinmiyor. Stok çıkışı kayıtlı olabilir. “Tekrar dene” aynı çıkışı bir kez daha gönderir; ikinci bir çıkış oluşmaz.');
      return;
    }
    if (p.status === 404) {
      setError(reason === 'SALE' ? 'Müşteri veya stok kartı bulunamadı. Seçimi yenileyip yeniden deneyin.' : reason === 'WASTAGE' ? 'Stok kartı bulunamadı. Parçayı yeniden seçin.' : 'Servis veya stok kartı bulunamadı. Servisi yeniden seçin.');
      return;
    }
    if (p.code === 'STOCK_INSUFFICIENT' && reason === 'SERVICE') {
      const isShort = (l: Line, i: number) => {
        const q = readTypedQuantity(l.quantity);
        return q.kind === 'ok' && q.milli > (availableOf(i) ?? 0);
      };
      const marked = lines.map((l, i) => (isShort(l, i) ? { ...l, short: `En fazla ${formatMilli(Math.max(0, availableOf(i) ?? 0))} eklenebilir.` } : l));
      setLines(marked);
      setShort(marked.find((l) => l.short)?.card ?? null);
      setError('Stok yetersiz. Yeni alış girişi yapın veya stok dışı olarak ekleyin.');
      return;
    }
    if (p.code === 'STOCK_INSUFFICIENT') {
      // Someone else took from the shelf meanwhile: fresh figures mark the lines that are now short.
      details.forEach((d) => void d.refetch());
      setError('Stokta yeterli parça yok. İşaretli satırların miktarını azaltın.');
      return;
    }
    setError(composeWriteMessage(p));
  };

  const sendService = async (offStock: boolean) => {
    if (!service) return;
    let fresh: Service;
    setServiceCheck(null);
    try {
      fresh = await getService(get, service.publicId);
    } catch {
      setServiceCheck('read-failed');
      setError('Servis okunamadı. Yeniden deneyin.');
      return;
    }
    sent.current = { service: fresh.publicId, before: new Set(fresh.items.map((x) => x.publicId ?? '')), cards: lines.map((l) => l.card.publicId) };
    if (fresh.status !== 'IN_PROGRESS') {
      setError('Servis artık açık değil.');
      return;
    }
    serviceWrite.submit(
      {
        service: fresh.publicId,
        body: {
          expectedUpdatedAt: fresh.updatedAt,
          lines: lines.map((l) => {
            const q = readTypedQuantity(l.quantity);
            return { stockCardPublicId: l.card.publicId, quantity: q.kind === 'ok' ? milliText(q.milli) : '', ...(offStock && l.short ? { offStock: true as const } : {}) };
          }),
        },
      },
      {
        onSuccess: (r) => {
          toast(`Parçalar servise eklendi · ${r.serviceRecord.serviceNumber}`);
          onDirty(false, '');
          onDone();
        },
        onError: failText,
      },
    );
  };

  /** After a lost answer: the addition counts as done when every card now has a new line on the service. */
  const checkService = async () => {
    const was = sent.current;
    if (!was) return;
    setChecking(true);
    try {
      const fresh = await getService(get, was.service);
      const added = (card: string) => fresh.items.some((x) => x.stockCard?.publicId === card && !was.before.has(x.publicId ?? ''));
      if (was.cards.every(added)) {
        toast(`Parçalar servise eklendi · ${fresh.serviceNumber}`);
        onDirty(false, '');
        onDone();
        return;
      }
      setUnknown(false);
      setServiceCheck(null);
      setError('Parçalar serviste görünmüyor. Yeniden ekleyebilirsiniz.');
    } catch {
      setError('Servis okunamadı. Yeniden deneyin.');
    } finally {
      setChecking(false);
    }
  };

  const submit = () => {
    setTried(true);
    if (invalid || pending) return;
    setError(null);
    if (reason === 'SERVICE') return void sendService(false);
    const content: Omit<IssueBody, 'clientRequestId'> = {
      reason,
      occurredOn: day,
      ...(reason === 'SALE' ? { customerPublicId: customer!.publicId } : { wastageReason: wastage as IssueBody['wastageReason'] }),
      ...(note.trim() ? { note: note.trim() } : {}),
      lines: lines.map((l) => {
        const q = readTypedQuantity(l.quantity);
        const p = parseMoneyInput(l.price);
        return {
          stockCardPublicId: l.card.publicId,
          quantity: q.kind === 'ok' ? milliText(q.milli) : '',
          ...(reason === 'SALE' ? { unitPriceCents: p.ok && p.value !== null ? p.value : -1, vatRateBps: l.vatBps!, priceIncludesVat: l.includesVat } : {}),
        };
      }),
    };
    const clientRequestId = ids.current.idFor(content);
    issue.submit(
      { ...content, clientRequestId },
      {
        onSuccess: (r) => {
          ids.current.forget(content);
          toast(`Stok çıkışı kaydedildi${r.reference ? ` · ${r.reference}` : ''}`);
          onDirty(false, '');
          onDone();
        },
        onError: failText,
      },
    );
  };

  const shown = (e: string | null | undefined) => (tried ? (e ?? null) : null);
  const footer = reason === 'SALE' ? 'Satış belgesi olarak kaydedilir.' : reason === 'WASTAGE' ? 'Fire olarak kaydedilir, gelir oluşmaz.' : 'Parçalar servise eklenir; stok servis tamamlanınca düşer.';
  return (
    <FormPanel
      title="Yeni stok çıkışı"
      subtitle="Parçaları gerekçesiyle birlikte stoktan düşün."
      submitLabel={unknown && reason !== 'SERVICE' ? 'Tekrar dene' : reason === 'SERVICE' ? 'Parçaları Servise Ekle' : 'Stok Çıkışını Kaydet'}
      pending={pending}
      submitDisabled={reading || lines.length === 0 || serviceCheck === 'unknown'}
      dirty={dirty}
      leaveText={unknown ? UNKNOWN[reason] : 'Kaydedilmemiş değişiklikler kaybolacak.'}
      problem={null}
      onSubmit={submit}
      onClose={onClose}
    >
      {error && (
        <div className="form-error" role="alert">
          <p>{error}</p>
          {serviceCheck && (
            <button type="button" className="btn btn-secondary btn-small" disabled={checking || pending} onClick={() => void (serviceCheck === 'unknown' ? checkService() : sendService(false))}>
              {checking ? 'Okunuyor…' : 'Servisi yeniden oku'}
            </button>
          )}
          {short && (
            <>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => onReceipt(short)}>
                Stok Girişi Yap
              </button>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => void sendService(true)}>
                Stok dışı olarak ekle
              </button>
            </>
          )}
        </div>
      )}
      <fieldset className="stk-section">
        <legend>Çıkış bilgileri</legend>
        <Field label="Çıkış gerekçesi">
          {(c) => (
            <select {...c} value={reason} disabled={unknown} onChange={(e) => setReason(e.target.value as IssueReason)}>
              <option value="SALE">Satış</option>
              <option value="SERVICE">Serviste kullanım</option>
              <option value="WASTAGE">Fire / zayi</option>
            </select>
          )}
        </Field>
        {reason === 'SALE' && (
          <RecordPicker<Customer>
            label="Müşteri"
            name="customers"
            placeholder="Ad veya telefon"
            search={(text) => listCustomers(get, { search: text || undefined, limit: 20 })}
            keyOf={(x) => x.publicId}
            textOf={(x) => x.displayName}
            value={customer}
            onChange={setCustomer}
            empty="Müşteri bulunamadı"
            failed="Müşteri listesi okunamadı. Yazmayı sürdürerek yeniden deneyin."
            error={shown(errors.who)}
            disabled={unknown}
          />
        )}
        {reason === 'SERVICE' && (
          <RecordPicker<Service>
            label="Servis"
            name="open-services"
            placeholder="Servis no veya plaka"
            search={async (text) => (await listServices(get, { search: text || undefined, status: 'IN_PROGRESS', limit: 20 })).items}
            keyOf={(x) => x.publicId}
            textOf={serviceText}
            value={service}
            onChange={setService}
            empty="Servis bulunamadı"
            failed="Servis listesi okunamadı. Yazmayı sürdürerek yeniden deneyin."
            error={shown(errors.who)}
            disabled={unknown}
          />
        )}
        {reason === 'WASTAGE' && (
          <Field label="Fire nedeni" error={shown(errors.wastage)}>
            {(c) => (
              <select {...c} value={wastage} disabled={unknown} onChange={(e) => setWastage(e.target.value)}>
                <option value="">Fire nedeni seçin</option>
                {WASTAGE_REASONS.map(([id, label]) => (
                  <option key={id} value={id}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </Field>
        )}
        {reason !== 'SERVICE' && (
          <div className="stk-row">
            <Field label="Çıkış tarihi" error={shown(errors.day)}>
              {(c) => <input {...c} type="date" max={today} value={day} disabled={unknown} onChange={(e) => setDay(e.target.value)} />}
            </Field>
            <Field label="Depo">{(c) => <input {...c} value="Ana depo" readOnly />}</Field>
            <Field label="Belge no">{(c) => <input {...c} value="Kayıt sonrası atanır" readOnly />}</Field>
          </div>
        )}
        {reason !== 'SERVICE' && (
          <Field label="Açıklama" error={shown(errors.note)}>
            {(c) => <textarea {...c} placeholder={reason === 'WASTAGE' ? 'Neden fire olduğunu kısaca yazın.' : 'İsteğe bağlı açıklama ekleyin'} value={note} maxLength={500} disabled={unknown} onChange={(e) => setNote(e.target.value)} />}
          </Field>
        )}
        <p className="stk-banner">
          {reason === 'SALE'
            ? 'Satış fiyatı parça kartından gelir; satırda değiştirilebilir. Satış belgesi olarak kaydedilir.'
            : reason === 'SERVICE'
              ? 'Parçalar seçilen servisin kalemlerine eklenir; müşteriye yansıyan fiyat serviste belirlenir. Stok, servis tamamlanınca düşer.'
              : 'Gerekçe Satış ise müşteri, Serviste kullanım ise servis no sorulur. Fire / zayi çıkışında gelir oluşmaz.'}
        </p>
      </fieldset>
      <fieldset className="stk-section" disabled={unknown}>
        <legend>Parçalar · {lines.length} kalem</legend>
        <PartPicker onPick={add} hidePassive={reason === 'SERVICE'} />
        {lines.map((l, i) => {
          const q = readTypedQuantity(l.quantity);
          const onHand = milliOf(l.card.onHandQuantity) ?? 0;
          const after = q.kind === 'ok' ? onHand - q.milli : null;
          const d = detailOf(i);
          const afterStatus = after === null ? null : statusOf(after, milliOf(d?.minStockQuantity ?? null), milliOf(d?.criticalStockQuantity ?? null));
          const m = known?.[i]?.money;
          return (
            <div key={l.card.publicId} className="stk-line" role="group" aria-label={l.card.name}>
              <div className="stk-line-head">
                <strong>{l.card.name}</strong>
                <button type="button" className="btn btn-ghost btn-small" onClick={() => setLines((ls) => ls.filter((_, j) => j !== i))}>
                  Satırı kaldır
                </button>
              </div>
              <div className="stk-row">
                <Field label="Miktar" error={shown(lineErrors[i]!.quantity ?? lineErrors[i]!.passive) ?? l.short ?? null}>
                  {(c) => <input {...c} inputMode="decimal" value={l.quantity} maxLength={11} onChange={(e) => setLine(i, { quantity: e.target.value, short: undefined })} />}
                </Field>
                {reason === 'SALE' && (
                  <>
                    <Field label="Birim satış (₺)" error={shown(lineErrors[i]!.price)}>
                      {(c) => <input {...c} inputMode="decimal" value={l.price} maxLength={20} onChange={(e) => setLine(i, { price: e.target.value })} />}
                    </Field>
                    <Field label="KDV" error={shown(lineErrors[i]!.vat)}>
                      {(c) => l.card.defaultVatRateBps !== null && l.vatBps !== null ? (
                        <input {...c} readOnly value={`%${l.vatBps / 100} · ${l.includesVat ? 'Dahil' : 'Hariç'}`} />
                      ) : (
                        <select {...c} value={l.vatBps === null ? '' : `${l.vatBps}|${l.includesVat ? 'in' : 'ex'}`} onChange={(e) => {
                          const [r, inc] = e.target.value.split('|');
                          setLine(i, { vatBps: r ? Number(r) : null, includesVat: inc === 'in' });
                        }}>
                          <option value="">Seçin</option>
                          {[0, 100, 1000, 2000].flatMap((r) => [
                            <option key={`${r}ex`} value={`${r}|ex`}>%{r / 100} · Hariç</option>,
                            <option key={`${r}in`} value={`${r}|in`}>%{r / 100} · Dahil</option>,
                          ])}
                        </select>
                      )}
                    </Field>
                    <p className="stk-line-total">Satır toplamı: {m ? formatCents(m.total) : '—'}</p>
                  </>
                )}
              </div>
              {costed && (
                <p className="stk-muted">
                  Ort. maliyet {d?.cost?.basis === 'TL' ? microMoney(d.cost.averageUnitCostCents) : '—'} · Maliyet toplamı {lineCosts[i] === null ? '—' : formatCents(lineCosts[i]!)}
                </p>
              )}
              {details[i]?.isPending && <p className="stk-muted">Stok bilgisi okunuyor…</p>}
              {details[i]?.isError && <p className="stk-muted">Stok bilgisi okunamadı.</p>}
              <p className="stk-effect">
                Rafta {formatQuantity(l.card.onHandQuantity, l.card.unit)} <span className={`stk-badge stk-${l.card.status.toLowerCase()}`}>{STATUS_LABEL[l.card.status]}</span> →{' '}
                {after === null || after < 0 ? 'Çıkış sonrası —' : `Çıkış sonrası ${formatMilli(after)}`}
                {after !== null && after >= 0 && afterStatus && <span className={`stk-badge stk-${afterStatus.toLowerCase()}`}>{STATUS_LABEL[afterStatus]}</span>}
                {detailOf(i) && detailOf(i)!.quantities.reserved !== '0' && ` · Kullanılabilir ${formatQuantity(detailOf(i)!.quantities.available, l.card.unit)}`}
              </p>
            </div>
          );
        })}
        {tooBig && <p className="field-error" role="alert">Toplam tutar çok büyük.</p>}
        {costed && (
          <dl className="stk-totals">
            <div>
              <dt>Kalem</dt>
              <dd>{lines.length}</dd>
            </div>
            <div>
              <dt>Gerekçe</dt>
              <dd>{reason === 'WASTAGE' ? 'Fire / zayi' : 'Serviste kullanım'}</dd>
            </div>
            <div>
              <dt>{reason === 'WASTAGE' ? 'Fire maliyeti' : 'Parça maliyeti'}</dt>
              <dd>{costSum === null ? '—' : formatCents(costSum)}</dd>
            </div>
            {costUnknown && (
              <div>
                <dt>Maliyet bilinmiyor</dt>
                <dd />
              </div>
            )}
          </dl>
        )}
        {reason === 'SALE' && totals && (
          <dl className="stk-totals">
            <div>
              <dt>Ara toplam</dt>
              <dd>{formatCents(totals.net)}</dd>
            </div>
            {vatByRate(known!).map((r) => (
              <div key={r.rateBps}>
                <dt>KDV (%{r.rateBps / 100})</dt>
                <dd>{formatCents(r.vat)}</dd>
              </div>
            ))}
            <div>
              <dt>Genel toplam</dt>
              <dd>{formatCents(totals.total)}</dd>
            </div>
          </dl>
        )}
        <p className="stk-muted">
          {lines.length} kalem · {footer}
        </p>
      </fieldset>
    </FormPanel>
  );
}
