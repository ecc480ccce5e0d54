import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { composeWriteMessage, isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type ConflictCard } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { kurus, moneyInputText, parseMoneyInput } from '../../foundation/format/money';
import { Field } from '../../foundation/ui/Field';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { Tabs } from '../../foundation/ui/Tabs';
import { useToast } from '../../foundation/ui/Toasts';
import { getCard, type CardDetail } from './api';
import { useStockClients } from './clients';
import { addSupplier, cardBody, cardErrors, cardValues, EMPTY_CARD, makeNewNames, statusLegend, type CardValues } from './cardModel';
import { CardMovementsTab } from './CardMovementsTab';
import { CardUsagesTab } from './CardUsagesTab';
import { CodeList } from './CodeList';
import { PurchaseHistory } from './PurchaseHistory';
import { SuggestField } from './SuggestField';
import { SupersedePicker } from './SupersedePicker';
import type { PanelTab } from './CardPanel';
import { formatQuantity, STATUS_LABEL, STOCK_UNITS, UNIT_LABEL, UNIT_SHORT, isCountedUnit, type StockUnit } from './quantity';
import { createBrand, createSupplier, stockKeys, useCardCreate, useCardEdit } from './queries';

const UNKNOWN_CREATE = 'Parça kaydedilmiş olabilir. Çıkmadan önce listeyi kontrol edin; yeniden eklerseniz ikinci bir kart açılabilir.';

interface Props {
  card: CardDetail | null;
  /** After a save whose outcome is unknown, the desk searches its list for the card's name. */
  onSearchList?(name: string): void;
  startName: string;
  startTab: PanelTab;
  finance: boolean;
  onDirty(dirty: boolean, text: string): void;
  onClose(): void;
  onSaved(id: string, name: string): void;
  onOpenCard(id: string): void;
  /** A usage row opens its service; only an edit shows usages. */
  openService?(id: string): void;
}

type Tab = PanelTab;
const READ_ONLY: readonly Tab[] = ['movements', 'usages'];
const FOOTER_HINT: Record<Tab, string> = {
  general: 'Rafta, rezerve ve yolda miktarları stok hareketleriyle değişir.',
  codes: 'Etiket alanlarında Enter ile yeni kod eklenir.',
  movements: 'Düzeltme, yeni bir hareket olarak kaydedilir.',
  usages: 'Bu sekmede düzenlenecek alan yok.',
  purchasing: 'Tedarik ayarları sipariş önerisini etkiler.',
};

export function CardForm({ card: opened, startName, startTab, finance, onDirty, onClose, onSaved, onOpenCard, openService, onSearchList }: Props) {
  const { get, write, scope } = useStockClients();
  const queryClient = useQueryClient();
  // A reload after a stale or unknown save replaces the card the form started from.
  const [card, setCard] = useState(opened);
  const toast = useToast();
  const create = useCardCreate();
  const edit = useCardEdit();
  const start = useMemo(() => (card ? cardValues(card) : { ...EMPTY_CARD, name: startName }), [card, startName]);
  const [v, setV] = useState<CardValues>(start);
  // The history tabs exist only for a card that has a history; an edit never opens on them.
  const [tab, setTab] = useState<Tab>(startTab === 'codes' || startTab === 'purchasing' ? startTab : 'general');
  const [tried, setTried] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [conflict, setConflict] = useState<{ text: string; card: ConflictCard; similar: boolean } | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [stale, setStale] = useState(false);
  const [asking, setAsking] = useState<{ title: string; confirm: string; then: () => void } | null>(null);
  const [reloading, setReloading] = useState(false);
  const requestId = useRef(newRequestId());
  const pending = create.isPending || edit.isPending;

  const body = cardBody(start, v, card !== null, finance && card?.cost !== undefined);
  const dirty = card ? Object.keys(body).length > 0 : JSON.stringify(v) !== JSON.stringify(start);
  useEffect(() => onDirty(dirty, unknown && !card ? UNKNOWN_CREATE : 'Kaydedilmemiş değişiklikler kaybolacak.'), [dirty, unknown, card, onDirty]);
  const errors = cardErrors(v, card === null);
  const set = (patch: Partial<CardValues>) => {
    setV((x) => ({ ...x, ...patch }));
    // A change after the similar-part warning withdraws its confirmation.
    setConflict((c) => (c?.similar ? null : c));
  };

  /** Reads the card afresh; answers it, or null (with the message shown) when the read failed. */
  const readCard = async (): Promise<CardDetail | null> => {
    if (!card) return null;
    setReloading(true);
    try {
      return await queryClient.fetchQuery({ queryKey: stockKeys.card(scope, card.publicId), queryFn: () => getCard(get, card.publicId), staleTime: 0 });
    } catch {
      setError('Kart yeniden okunamadı. Biraz sonra tekrar deneyin.');
      return null;
    } finally {
      setReloading(false);
    }
  };
  const reload = async () => {
    const fresh = await readCard();
    if (!fresh) return;
    setCard(fresh);
    setV(cardValues(fresh));
    setError(null);
    setStale(false);
    setUnknown(false);
  };
  const askFirst = (title: string, confirm: string, then: () => void) => (dirty ? setAsking({ title, confirm, then }) : then());
  const openOther = (id: string) =>
    askFirst('Kartı aç?', 'Kartı aç', () => {
      // The question was asked here; the desk must not ask it again.
      onDirty(false, '');
      onOpenCard(id);
    });

  const save = async (acknowledge = false) => {
    setTried(true);
    const first = errors.first;
    if (first) {
      setTab(first.tab);
      return;
    }
    if (card && !dirty) {
      onClose();
      return;
    }
    setError(null);
    setStale(false);
    let ready: CardValues;
    try {
      ready = await makeNewNames(
        start,
        v,
        {
          brand: async (name) => {
            const made = await createBrand(write, name);
            return { id: made.brand.publicId, name: made.brand.name };
          },
          supplier: async (name) => {
            const made = await createSupplier(write, name);
            return { id: made.publicId, name: made.name };
          },
        },
        setV,
      );
    } catch (e) {
      setError(composeWriteMessage(problemOf(e)));
      return;
    }
    const sent = cardBody(start, ready, card !== null, finance && card?.cost !== undefined);
    // A resend after a lost answer meets its own save as a newer card: when that card already
    // holds every change, the save went through.
    const staleAfterUnknown = async (sentBody: Record<string, unknown>) => {
      const fresh = await readCard();
      if (!fresh) return;
      const left = cardBody(cardValues(fresh), ready, true, finance && fresh.cost !== undefined);
      if (Object.keys(left).length === 0 && Object.keys(sentBody).length > 0) {
        onDirty(false, '');
        onSaved(fresh.publicId, fresh.name);
      } else {
        setUnknown(false);
        setStale(true);
        setError(null);
      }
    };
    const fail = (e: Error) => {
      const p = problemOf(e);
      if (p.status === 429) toast({ text: 'Çok fazla işlem gönderildi. Bir dakika sonra yeniden deneyin.', tone: 'bad' });
      else if (p.code === 'STOCK_CARD_STALE' && unknown && card) void staleAfterUnknown(sent);
      else if (p.code === 'STOCK_CARD_STALE') {
        setStale(true);
        setError(null);
      }
      else if (p.card && (p.code === 'STOCK_CARD_SHORT_CODE_TAKEN' || p.code === 'STOCK_CARD_BARCODE_TAKEN' || p.code === 'STOCK_CARD_SKU_DUPLICATE')) setConflict({ text: composeWriteMessage(p), card: p.card, similar: false });
      else if (p.card && p.code === 'STOCK_CARD_SIMILAR_WARNING') setConflict({ text: 'Benzer bir parça var', card: p.card, similar: true });
      else if (isNoAnswer(p)) {
        setUnknown(true);
        setError(card ? 'Kayıt sonucu bilinmiyor. Kart kaydedilmiş olabilir. “Tekrar dene” aynı değişikliği yeniden gönderir; kart bu arada kaydedildiyse yeniden yüklenir.' : 'Kayıt sonucu bilinmiyor. Parça kaydedilmiş olabilir. “Tekrar dene” aynı kaydı bir kez daha gönderir; ikinci bir kart açılmaz.');
      } else setError(composeWriteMessage(p));
    };
    if (card) {
      edit.submit({ id: card.publicId, body: { ...sent, expectedUpdatedAt: card.updatedAt } }, { onSuccess: (c) => onSaved(c.publicId, c.name), onError: fail });
    } else {
      create.submit({ ...sent, clientRequestId: requestId.current, ...(acknowledge ? { acknowledgeSimilar: true } : {}) }, { onSuccess: (c) => onSaved(c.publicId, c.name), onError: fail });
    }
  };

  const shown = (e: string | null | undefined) => (tried ? (e ?? null) : null);
  const unit = v.unit;
  const tabs: { id: Tab; label: string }[] = card
    ? [
        { id: 'general', label: 'Genel' },
        { id: 'codes', label: 'Kodlar ve Uyum' },
        { id: 'movements', label: 'Hareketler' },
        { id: 'usages', label: 'Kullanılan Araçlar' },
        { id: 'purchasing', label: 'Satın Alma' },
      ]
    : [
        { id: 'general', label: 'Genel' },
        { id: 'codes', label: 'Kodlar ve Uyum' },
        { id: 'purchasing', label: 'Satın Alma' },
      ];
  const readOnly = READ_ONLY.includes(tab);
  return (
    <FormPanel
      title={card ? card.name : 'Yeni parça'}
      subtitle={card ? `${card.shortCode ?? '—'} · ${card.brand || '—'} · Düzenleniyor` : 'Stok kartı oluşturun.'}
      submitLabel={unknown ? 'Tekrar dene' : 'Kaydet'}
      submitDisabled={(card !== null && !dirty) || readOnly}
      pending={pending}
      dirty={dirty}
      leaveText={unknown && !card ? UNKNOWN_CREATE : 'Kaydedilmemiş değişiklikler kaybolacak.'}
      problem={null}
      onSubmit={() => void save(false)}
      onClose={onClose}
    >
      {error && (
        <div className="form-error" role="alert">
          <p>{error}</p>
          {unknown && card && (
            <button type="button" className="btn btn-secondary btn-small" disabled={reloading} onClick={() => askFirst('Kartı yeniden yükle?', 'Yeniden yükle', () => void reload())}>
              Kartı yeniden yükle
            </button>
          )}
          {unknown && !card && onSearchList && (
            <button type="button" className="btn btn-secondary btn-small" onClick={() => (onDirty(false, ''), onSearchList(v.name.trim()))}>
              Listede denetle
            </button>
          )}
        </div>
      )}
      {stale && (
        <div className="form-error" role="alert">
          <p>
            <strong>Kart bu arada değişti.</strong>
          </p>
          <p>Başka bir yerde kaydedilmiş. Yazdıklarınız duruyor; kartı yeniden yükleyip değişikliğinizi yeniden yapın.</p>
          <button type="button" className="btn btn-secondary btn-small" disabled={reloading} onClick={() => askFirst('Kartı yeniden yükle?', 'Yeniden yükle', () => void reload())}>
            Yeniden yükle
          </button>
        </div>
      )}
      {asking && (
        <ConfirmDialog
          title={asking.title}
          text="Kaydedilmemiş değişiklikler kaybolacak."
          confirmLabel={asking.confirm}
          onCancel={() => setAsking(null)}
          onConfirm={() => {
            const then = asking.then;
            setAsking(null);
            then();
          }}
        />
      )}
      {conflict && (
        <div className="form-error" role="alert">
          <p>
            <strong>{conflict.text}</strong>
          </p>
          <p>
            {[conflict.card.name, conflict.card.brand, conflict.card.sku].filter(Boolean).join(' · ')}
            {conflict.similar && ' zaten kayıtlı. Yine de yeni parça oluşturulsun mu?'}
          </p>
          {conflict.similar && (
            <button type="button" className="btn btn-primary btn-small" onClick={() => void save(true)}>
              Yine de kaydet
            </button>
          )}
          <button type="button" className="btn btn-secondary btn-small" onClick={() => openOther(conflict.card.publicId)}>
            {conflict.similar ? 'Mevcut parçayı aç' : 'Bu kartı aç'}
          </button>
        </div>
      )}
      <Tabs<Tab> label="Kart bölümleri" tabs={tabs} value={tab} onChange={setTab} className="stk-segments" tabClassName="stk-segment" />
      {tab === 'general' && (
        <>
          <Field label="Parça adı" error={shown(errors.name)}>
            {(c) => <input {...c} value={v.name} maxLength={200} disabled={card?.identityLocked} onChange={(e) => set({ name: e.target.value })} />}
          </Field>
          <div className="stk-row">
            <Field label="Stok kodu" hint="İşletmenin kendi kodu. Boş bırakılabilir." error={shown(errors.shortCode)}>
              {(c) => <input {...c} value={v.shortCode} maxLength={40} onChange={(e) => set({ shortCode: e.target.value })} />}
            </Field>
            <SuggestField
              label="Marka"
              kind="brand"
              value={v.brand.trim() === '' ? null : { id: v.brandId, name: v.brand }}
              maxLength={80}
              disabled={card?.identityLocked}
              error={shown(errors.brand)}
              onChange={(b) => set({ brand: b?.name ?? '', brandId: b?.id ?? null })}
            />
          </div>
          <div className="stk-row">
            <Field label="Kategori" error={shown(errors.category)}>
              {(c) => <input {...c} value={v.category} maxLength={80} onChange={(e) => set({ category: e.target.value })} />}
            </Field>
            <Field label="Parça kodu" error={shown(errors.sku)}>
              {(c) => <input {...c} value={v.sku} maxLength={80} disabled={card?.identityLocked} onChange={(e) => set({ sku: e.target.value })} />}
            </Field>
          </div>
          <div className="stk-row">
            <Field label="Varsayılan birim">
              {(c) => (
                <select {...c} value={unit} disabled={card !== null} onChange={(e) => set({ unit: e.target.value as StockUnit, ...(isCountedUnit(e.target.value as StockUnit) ? { packageQuantity: '1' } : {}) })}>
                  {STOCK_UNITS.map((u) => (
                    <option key={u} value={u}>
                      {UNIT_LABEL[u]}
                    </option>
                  ))}
                </select>
              )}
            </Field>
            <Field label={`Paket içeriği (${UNIT_SHORT[unit]})`} hint="Yalnızca Litre ve Kg için girilir." error={shown(errors.packageQuantity)}>
              {(c) => <input {...c} inputMode="decimal" value={v.packageQuantity} disabled={card !== null || isCountedUnit(unit)} onChange={(e) => set({ packageQuantity: e.target.value })} />}
            </Field>
          </div>
          <h3>Stok ve konum</h3>
          <div className="stk-row">
            <Field label="Depo">{(c) => <input {...c} value="Ana depo" readOnly />}</Field>
            <Field label="Raf / Göz" error={shown(errors.shelfLocation)}>
              {(c) => <input {...c} value={v.shelfLocation} maxLength={40} onChange={(e) => set({ shelfLocation: e.target.value })} />}
            </Field>
            <Field label="Minimum stok" error={shown(errors.minStock)}>
              {(c) => <input {...c} inputMode="decimal" value={v.minStock} onChange={(e) => set({ minStock: e.target.value })} />}
            </Field>
            <Field label="Kritik seviye" error={shown(errors.criticalStock)}>
              {(c) => <input {...c} inputMode="decimal" value={v.criticalStock} onChange={(e) => set({ criticalStock: e.target.value })} />}
            </Field>
          </div>
          <p className="stk-legend" aria-label="Durum açıklaması">
            <span>Durum:</span>
            {statusLegend(v.minStock, v.criticalStock).map((x) => (
              <span key={x.status}>
                <span className={`stk-badge stk-${x.status.toLowerCase()}`}>{STATUS_LABEL[x.status]}</span> {x.range}
              </span>
            ))}
          </p>
          <h3>Fiyatlandırma</h3>
          <div className="stk-row">
            <Field label="Satış fiyatı (₺)" error={shown(errors.salePrice)}>
              {(c) => <input {...c} inputMode="decimal" value={v.salePrice} onChange={(e) => set({ salePrice: e.target.value })} />}
            </Field>
            <Field label="KDV oranı" error={shown(errors.vat)}>
              {(c) => (
                <select {...c} value={v.vat} onChange={(e) => set({ vat: e.target.value })}>
                  <option value="">Seçin</option>
                  {['0', '100', '1000', '2000'].map((r) => (
                    <option key={r} value={r}>
                      %{Number(r) / 100}
                    </option>
                  ))}
                  {v.vat !== '' && !['0', '100', '1000', '2000'].includes(v.vat) && <option value={v.vat}>%{Number(v.vat) / 100}</option>}
                </select>
              )}
            </Field>
            <Field label="KDV">
              {(c) => (
                <select {...c} value={v.includesVat ? 'in' : 'ex'} onChange={(e) => set({ includesVat: e.target.value === 'in' })}>
                  <option value="ex">Hariç</option>
                  <option value="in">Dahil</option>
                </select>
              )}
            </Field>
          </div>
          <label className="stk-switch">
            <input type="checkbox" checked={v.fxIndexed} onChange={(e) => set({ fxIndexed: e.target.checked })} /> Döviz Endeksli Maliyet · {v.fxIndexed ? 'Açık · maliyet dövize endeksli izlenir' : 'Kapalı · maliyet ₺ olarak izlenir'}
          </label>
          <Field label="Açıklama" error={shown(errors.description)}>
            {(c) => <textarea {...c} value={v.description} maxLength={500} onChange={(e) => set({ description: e.target.value })} />}
          </Field>
          <label className="stk-switch">
            <input type="checkbox" checked={v.isActive} onChange={(e) => set({ isActive: e.target.checked })} /> Aktif · Pasif parçalar teklif ve servislerde seçilemez.
          </label>
        </>
      )}
      {tab === 'codes' && (
        <>
          <Field label="Tedarikçi kodu" hint="Tedarikçinin kendi kataloğundaki kod." error={shown(errors.supplierCode)}>
            {(c) => <input {...c} value={v.supplierCode} maxLength={40} onChange={(e) => set({ supplierCode: e.target.value })} />}
          </Field>
          <Field label="Barkod" error={shown(errors.barcode)}>
            {(c) => <input {...c} value={v.barcode} maxLength={40} onChange={(e) => set({ barcode: e.target.value })} />}
          </Field>
          <SupersedePicker value={v.supersededBy} selfId={card?.publicId ?? null} onChange={(x) => set({ supersededBy: x })} />
          <CodeList label="OEM kodları" codes={v.oemCodes} error={shown(errors.oemCodes)} onChange={(x) => set({ oemCodes: x })} />
          <CodeList label="Eski stok kodları" codes={v.legacyCodes} error={shown(errors.legacyCodes)} onChange={(x) => set({ legacyCodes: x })} />
          <CodeList label="Muadil parçalar" codes={v.equivalentCodes} error={shown(errors.equivalentCodes)} onChange={(x) => set({ equivalentCodes: x })} />
        </>
      )}
      {tab === 'purchasing' && (
        <>
          <h3>Tedarik ayarları</h3>
          <SuggestField label="Varsayılan tedarikçi" kind="supplier" value={v.defaultSupplier} maxLength={200} error={shown(errors.defaultSupplier)} onChange={(x) => set({ defaultSupplier: x })} />
          <SuggestField
            label="Alternatif tedarikçiler"
            kind="supplier"
            placeholder="Ekle…"
            maxLength={200}
            error={shown(errors.altSuppliers) ?? (v.altSuppliers.length > 10 ? errors.altSuppliers : null)}
            onAdd={(x) => set({ altSuppliers: addSupplier(v.altSuppliers, x) })}
          />
          {v.altSuppliers.length > 0 && (
            <ul className="stk-chips" aria-label="Alternatif tedarikçiler">
              {v.altSuppliers.map((x) => (
                <li key={x.id ?? `new-${x.name}`} className="stk-chip">
                  {x.name}
                  <button type="button" className="btn btn-ghost btn-small" aria-label={`Tedarikçiyi kaldır: ${x.name}`} title="Tedarikçiyi kaldır" onClick={() => set({ altSuppliers: v.altSuppliers.filter((y) => y !== x) })}>
                    ×
                  </button>
                </li>
              ))}
            </ul>
          )}
          <Field label="Tedarik süresi (gün)" error={shown(errors.leadTime)}>
            {(c) => <input {...c} inputMode="numeric" value={v.leadTime} maxLength={4} onChange={(e) => set({ leadTime: e.target.value })} />}
          </Field>
          <Field label="Minimum sipariş" error={shown(errors.minOrder)}>
            {(c) => <input {...c} inputMode="decimal" value={v.minOrder} onChange={(e) => set({ minOrder: e.target.value })} />}
          </Field>
          {card?.cost && finance && (
            <Field label="Hedef alış fiyatı (₺)" error={shown(errors.targetPurchase)}>
              {(c) => <input {...c} inputMode="decimal" value={v.targetPurchase} onChange={(e) => set({ targetPurchase: e.target.value })} />}
            </Field>
          )}
          {card && (
            <Field label="Önerilen sipariş" hint="Minimum stoktan hesaplanır.">
              {(c) => <input {...c} readOnly value={card.purchasing.suggestedOrderQuantity === null ? '—' : formatQuantity(card.purchasing.suggestedOrderQuantity, card.unit)} />}
            </Field>
          )}
          {card && (
            <>
              <p className="stk-muted">Açık siparişler ve alış geçmişi stok girişlerinden gelir; buradan değiştirilemez.</p>
              <PurchaseHistory card={card} />
            </>
          )}
        </>
      )}
      {card && tab === 'movements' && (
        <>
          <p className="stk-banner">Geçmiş stok hareketleri değiştirilemez. Hata varsa kartın Sayım Yap düğmesiyle düzeltme hareketi ekleyin.</p>
          <CardMovementsTab card={card} counting={false} onCounting={noop} onDirty={noop} />
        </>
      )}
      {card && tab === 'usages' && (
        <>
          <p className="stk-banner">Bu liste tamamlanan servislerden oluşur. Kaydı değiştirmek için ilgili servisi açın.</p>
          <CardUsagesTab card={card} openService={openService ?? noop} />
        </>
      )}
      <p className="stk-muted">{FOOTER_HINT[tab]}</p>
    </FormPanel>
  );
}

const noop = () => {};

export function priceText(v: number | null): string {
  return v === null ? '' : moneyInputText(kurus(v));
}
export { parseMoneyInput };
