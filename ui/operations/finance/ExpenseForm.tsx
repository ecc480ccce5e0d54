import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import type { HeldFile } from '../../foundation/api/files';
import { useServices } from '../../foundation/app/services';
import { formatDateTime, istanbulDay } from '../../foundation/format/dates';
import { formatMoney, kurus, moneyInputText } from '../../foundation/format/money';
import { Field, FieldGroup } from '../../foundation/ui/Field';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useToast } from '../../foundation/ui/Toasts';
import { useRecordClients } from '../../records/customers/clients';
import {
  BASIC_CATEGORIES,
  createBasicExpense,
  createEquipmentExpense,
  EQUIPMENT_SUBCATEGORIES,
  EXPENSE_METHODS,
  updateBasicExpense,
  updateEquipmentExpense,
  type BasicCreateBody,
  type EquipmentCreateBody,
  type ExpenseDetail,
} from './api';
import { CATEGORY_LABELS, EMPTY_EXPENSE, EXPENSE_METHOD_LABELS, expenseErrors, expenseFields, grossOf, SUBCATEGORY_LABELS, VAT_LABELS, vatHint, type ExpenseValues } from './expenseRules';
import { Segments } from '../../foundation/ui/Segments';

const sizeText = (n: number) => (n >= 1_048_576 ? `${(n / 1_048_576).toFixed(1).replace('.', ',')} MB` : `${Math.max(1, Math.round(n / 1024))} KB`);

function valuesOf(e: ExpenseDetail): ExpenseValues {
  const base = EMPTY_EXPENSE(e.family, istanbulDay(new Date()));
  const vat = e.vatRateBps === 100 || e.vatRateBps === 1000 || e.vatRateBps === 2000 ? e.vatRateBps : null;
  if (e.family === 'BASIC') return { ...base, category: e.category, amount: moneyInputText(kurus(e.amountCents)), method: e.paymentMethod, description: e.description ?? '', vat };
  return {
    ...base,
    category: e.subcategory,
    name: e.name,
    day: e.occurredOn,
    quantityMode: e.entryMode === 'QUANTITY_UNIT_PRICE',
    quantity: e.quantity === null ? '' : String(e.quantity),
    unitPrice: e.unitPriceCents === null ? '' : moneyInputText(kurus(e.unitPriceCents)),
    amount: moneyInputText(kurus(e.amountCents)),
    method: e.paymentMethod,
    vendor: e.vendor ?? '',
    workArea: e.workArea ?? '',
    brandModel: e.brandModel ?? '',
    serial: e.serialNumber ?? '',
    warranty: e.warrantyEndsOn ?? '',
    description: e.description ?? '',
    vat,
  };
}

type Request = { family: 'BASIC' | 'EQUIPMENT'; body: Record<string, unknown> };

/** "Temel Gider Ekle" / "Gideri düzenle": a lost answer holds the exact request for a resend. */
export function ExpenseForm({ basicOnly, editing, onClose }: { basicOnly: boolean; editing: ExpenseDetail | null; onClose: () => void }) {
  const { write } = useRecordClients();
  const { files } = useServices();
  const toast = useToast();
  const today = istanbulDay(new Date());
  const [v, setV] = useState<ExpenseValues>(() => (editing ? valuesOf(editing) : EMPTY_EXPENSE('BASIC', today)));
  const [key, setKey] = useState(() => crypto.randomUUID());
  const [tried, setTried] = useState(false);
  const [changed, setChanged] = useState(false);
  const [held, setHeld] = useState<Request | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [picked, setPicked] = useState<HeldFile | null>(null);
  const [uploaded, setUploaded] = useState<{ id: string; name: string; size: number } | null>(null);
  const [docStage, setDocStage] = useState<string | null>(null);
  const W = editing ? 'Değişiklik kaydedilmedi.' : 'Gider kaydedilmedi.';
  const errors = tried ? expenseErrors(v, today) : {};
  const set = (patch: Partial<ExpenseValues>) => {
    setV((x) => ({ ...x, ...patch }));
    setChanged(true);
  };

  const save = useMutation({
    mutationFn: async (r: Request) => {
      const id = editing?.publicId;
      if (r.family === 'BASIC') return id ? updateBasicExpense(write, id, r.body as never) : createBasicExpense(write, r.body as BasicCreateBody);
      return id ? updateEquipmentExpense(write, id, r.body as never) : createEquipmentExpense(write, r.body as EquipmentCreateBody);
    },
  });

  const pick = async () => {
    if (!files) return;
    setDocStage('Dosya seçiliyor…');
    try {
      const f = await files.pickFile('expenseDocument');
      if (f) {
        setPicked(f);
        setUploaded(null);
      }
    } catch (e) {
      setMessage(`Dosya seçilemedi. ${problemOf(e).message}`);
    } finally {
      setDocStage(null);
    }
  };

  const send = (r: Request) => {
    setMessage(null);
    save.mutate(r, {
      onSuccess: (rec) => {
        const title = rec.family === 'BASIC' ? CATEGORY_LABELS[rec.category as keyof typeof CATEGORY_LABELS] : rec.name;
        toast({ text: `${editing ? 'Gider güncellendi' : 'Gider kaydedildi'}: ${title} · ${formatMoney(kurus(rec.amountCents))}`, tone: 'good' });
        setKey(crypto.randomUUID());
        onClose();
      },
      onError: (e) => {
        const p: Problem = problemOf(e);
        if (isNoAnswer(p)) {
          setHeld(r);
          setMessage(
            editing
              ? 'Bu değişikliğin yanıtı alınamadı. Gider detayında görünüyorsa kaydedilmiştir; bu pencereyi kapatabilirsiniz. Görünmüyorsa aynı değişikliği yeniden gönderebilirsiniz. Bir alanı değiştirmek için bu pencereyi kapatıp yeniden açın.'
              : 'Bu giderin yanıtı alınamadı. Gider Giderler listesinde görünüyorsa kaydedilmiştir; bu pencereyi kapatabilirsiniz. Görünmüyorsa aynı gideri yeniden gönderebilirsiniz. Bir alanı değiştirmek için bu pencereyi kapatıp yeniden açın.',
          );
          return;
        }
        if ((p.status === 400 && p.detail === 'Belge bulunamadı. Tekrar yükleyin.') || (p.status === 409 && p.detail === 'Bu belge başka bir gidere bağlı.')) {
          setUploaded(null);
          setPicked(null);
          setMessage(`Belge gidere bağlanamadı: ${p.detail} ${W} Belgeyi yeniden seçin.`);
          return;
        }
        setMessage(composeWriteMessage(p));
      },
    });
  };

  const submit = async () => {
    if (save.isPending || docStage) return;
    if (held) return send(held);
    setTried(true);
    const errs = expenseErrors(v, today);
    if (Object.keys(errs).length > 0) {
      document.querySelector<HTMLElement>('[aria-invalid="true"], [data-invalid="true"]')?.focus();
      return;
    }
    let doc = uploaded?.id;
    if (picked && !uploaded && files) {
      setDocStage('Belge gönderiliyor…');
      try {
        const a = await files.uploadFile(picked.token);
        setUploaded({ id: a.id, name: picked.name, size: picked.size });
        doc = a.id;
      } catch (e) {
        const p = problemOf(e);
        setMessage(
          p.kind === 'offline'
            ? `Belge gönderilemedi: ${p.message} ${W} Aynı dosyayla yeniden deneyebilirsiniz.`
            : p.status === 429
              ? `Çok fazla yükleme yapıldı. Biraz sonra yeniden deneyin. ${W}`
              : isNoAnswer(p)
                ? `Belge için yanıt alınamadı; sunucuya ulaşmış olabilir. ${W} Aynı dosyayla yeniden deneyebilirsiniz. Olmazsa belgeyi yeniden seçin.`
                : `Belge yüklenemedi: ${composeWriteMessage(p)} ${W} Başka bir belge seçin ya da belgesiz kaydedin.`,
        );
        return;
      } finally {
        setDocStage(null);
      }
    }
    const fields = expenseFields(v, editing !== null, doc);
    const body = editing ? { ...fields, expectedVersion: editing.version } : { ...fields, clientRequestId: key };
    send({ family: v.family, body });
  };

  const locked = held !== null;
  const gross = grossOf(v);
  const renovation = v.category === 'RENOVATION';
  const categories = v.family === 'BASIC' ? BASIC_CATEGORIES.map((c) => [c, CATEGORY_LABELS[c]] as const) : EQUIPMENT_SUBCATEGORIES.map((c) => [c, SUBCATEGORY_LABELS[c]] as const);
  const hasExisting = editing?.attachmentId != null;
  return (
    <FormPanel
      title={editing ? 'Gideri düzenle' : 'Temel Gider Ekle'}
      subtitle={editing ? (editing.family === 'BASIC' ? 'Temel gider' : 'Ekipman ve diğer') : 'İşletme gideri kaydedin.'}
      submitLabel="Gideri Kaydet"
      pending={save.isPending || docStage !== null}
      pendingLabel={docStage}
      dirty={changed || locked || picked !== null}
      problem={null}
      onSubmit={() => void submit()}
      onClose={onClose}
    >
      {message && (
        <div className="form-error" role="alert">
          <p>{message}</p>
        </div>
      )}
      {!editing && !basicOnly && (
        <Segments
          label="Gider türü"
          options={[
            ['BASIC', 'Temel gider'],
            ['EQUIPMENT', 'Ekipman ve diğer'],
          ] as const}
          value={v.family}
          disabled={locked}
          onChange={(f) => {
            setTried(false);
            set({ ...EMPTY_EXPENSE(f, today) });
          }}
        />
      )}
      <fieldset className="form-fields" disabled={locked}>
        <Field label="Kategori" error={errors.category}>
          {(c) => (
            <select {...c} value={v.category} onChange={(e) => set({ category: e.target.value })}>
              <option value="">Kategori seçin</option>
              {categories.map(([k, label]) => (
                <option key={k} value={k}>
                  {label}
                </option>
              ))}
            </select>
          )}
        </Field>
        {v.family === 'EQUIPMENT' && (
          <>
            <Field label="Gider adı" error={errors.name}>
              {(c) => <input {...c} maxLength={120} placeholder="Örn. Kompresör" value={v.name} onChange={(e) => set({ name: e.target.value })} />}
            </Field>
            <Field label="Tarih" error={errors.day}>
              {(c) => <input {...c} type="date" min="2000-01-01" max={today} value={v.day} onChange={(e) => set({ day: e.target.value })} />}
            </Field>
            <label className="check">
              <input type="checkbox" checked={v.quantityMode} onChange={(e) => set({ quantityMode: e.target.checked })} /> Birden fazla adetli gider
            </label>
          </>
        )}
        {v.family === 'EQUIPMENT' && v.quantityMode ? (
          <>
            <Field label="Adet" error={errors.quantity}>
              {(c) => <input {...c} inputMode="numeric" maxLength={7} value={v.quantity} onChange={(e) => set({ quantity: e.target.value })} />}
            </Field>
            <Field label="Birim fiyat" error={errors.unitPrice}>
              {(c) => <input {...c} inputMode="decimal" maxLength={16} placeholder="0,00₺" value={v.unitPrice} onChange={(e) => set({ unitPrice: e.target.value })} />}
            </Field>
            <p>
              Toplam: <strong>{gross === null ? '—' : formatMoney(kurus(gross))}</strong>
            </p>
            {errors.amount && <p className="field-error">{errors.amount}</p>}
          </>
        ) : (
          <Field label="Tutar" error={errors.amount}>
            {(c) => <input {...c} inputMode="decimal" maxLength={16} placeholder="0,00₺" value={v.amount} onChange={(e) => set({ amount: e.target.value })} />}
          </Field>
        )}
        <FieldGroup label="Ödeme yöntemi" error={errors.method}>
          {EXPENSE_METHODS.map((m) => (
            <button key={m} type="button" aria-pressed={v.method === m} onClick={() => set({ method: m })}>
              {EXPENSE_METHOD_LABELS[m]}
            </button>
          ))}
        </FieldGroup>
        {v.family === 'BASIC' && editing && <p className="hint">{`Tarih: ${formatDateTime(editing.occurredAt)}`}</p>}
        {v.family === 'EQUIPMENT' && (
          <>
            <Field label="Satıcı veya hizmet veren" error={errors.vendor}>
              {(c) => <input {...c} maxLength={120} value={v.vendor} onChange={(e) => set({ vendor: e.target.value })} />}
            </Field>
            {renovation ? (
              <Field label="Yapılan alan" error={errors.workArea}>
                {(c) => <input {...c} maxLength={120} value={v.workArea} onChange={(e) => set({ workArea: e.target.value })} />}
              </Field>
            ) : (
              <>
                <Field label="Marka / model" error={errors.brandModel}>
                  {(c) => <input {...c} maxLength={120} value={v.brandModel} onChange={(e) => set({ brandModel: e.target.value })} />}
                </Field>
                <Field label="Seri numarası" error={errors.serial}>
                  {(c) => <input {...c} maxLength={120} value={v.serial} onChange={(e) => set({ serial: e.target.value })} />}
                </Field>
                <Field label="Garanti bitişi" error={errors.warranty}>
                  {(c) => <input {...c} type="date" min="2000-01-01" max="2100-12-31" value={v.warranty} onChange={(e) => set({ warranty: e.target.value })} />}
                </Field>
              </>
            )}
          </>
        )}
        <Field label="Açıklama" hint={v.family === 'BASIC' && !editing ? 'Tarih ve saat, kaydettiğiniz an otomatik eklenir.' : undefined} error={errors.description}>
          {(c) => <textarea {...c} maxLength={v.family === 'BASIC' ? 200 : 400} placeholder="Kısa açıklama yazın" value={v.description} onChange={(e) => set({ description: e.target.value })} />}
        </Field>
        <FieldGroup label="KDV">
          {VAT_LABELS.map(([rate, label]) => (
            <button key={label} type="button" aria-pressed={v.vat === rate} onClick={() => set({ vat: rate, vatChanged: true })}>
              {label}
            </button>
          ))}
        </FieldGroup>
        <p className="hint">{vatHint(v)}</p>
        {(files || picked) && (
          <div className="field">
            <span className="field-label">
              Belge <span className="muted">(isteğe bağlı)</span>
            </span>
            <span className="hint">PDF, JPEG, PNG veya WebP · en fazla 15 MB</span>
            {hasExisting && !picked && <p>Belge kayıtlı. Bu form belgeyi değiştirmez.</p>}
            {picked && (
              <p>
                {uploaded
                  ? `${picked.name} · ${sizeText(picked.size)}. ${held ? 'Yüklendi. Gider gönderildi; yanıt alınamadı.' : `Yüklendi. ${editing ? 'Değişiklik' : 'Gider'} henüz kaydedilmedi.`}`
                  : `${picked.name} · ${sizeText(picked.size)}. Seçildi. Kaydedince gönderilir.`}
              </p>
            )}
            {docStage && <p className="muted">{docStage}</p>}
            {!hasExisting && files && (
              <span className="rec-row-actions">
                <button type="button" className="btn btn-secondary btn-small" onClick={() => void pick()}>
                  {picked ? 'Belgeyi değiştir' : 'Belge ekle'}
                </button>
                {picked && (
                  <button
                    type="button"
                    className="btn btn-ghost btn-small"
                    onClick={() => {
                      setPicked(null);
                      setUploaded(null);
                    }}
                  >
                    Seçimi kaldır
                  </button>
                )}
              </span>
            )}
          </div>
        )}
      </fieldset>
    </FormPanel>
  );
}
