import { useEffect, useRef, useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { useRecordClients } from './clients';
import { formatPlate } from '../../foundation/format/plate';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { listCustomers, type Customer } from './api';
import { useCreateCustomer, useUpdateCustomer } from './mutations';
import {
  customerBodyFields,
  displayPhone,
  duplicateSearchText,
  firstErrorField,
  formFromCustomer,
  normalizePhone,
  sameForm,
  validateCustomerForm,
  type CustomerFormErrors,
  type CustomerFormField,
  type CustomerFormValues,
} from './rules';
import type { CreateCustomerBody, UpdateCustomerBody } from './writes';

const LEAVE_TEXT = 'Yazdığınız müşteri bilgileri kaydedilmedi. Formu kapatırsanız silinir.';
const LEAVE_AFTER_UNKNOWN_CREATE = 'Müşteri kaydedilmiş olabilir. Çıkmadan önce listede arayın; yeniden eklerseniz aynı müşteri iki kez oluşabilir.';
const LEAVE_AFTER_UNKNOWN_EDIT = 'Değişiklikler kaydedilmiş olabilir. Çıkmadan önce müşteri bilgilerini kontrol edin.';

export type CustomerFormProps =
  | { mode: 'create'; initial: CustomerFormValues; onCreated: (c: Customer) => void; onOpenExisting: (publicId: string) => void; onClose: () => void; onDirty?: (dirty: boolean, text: string) => void }
  | { mode: 'edit'; customer: Customer; onSaved: (c: Customer) => void; onSearchArchive: (name: string) => void; onClose: () => void; onDirty?: (dirty: boolean, text: string) => void };

interface Duplicate {
  publicId: string;
  line: string;
}

export function CustomerForm(p: CustomerFormProps) {
  const { get } = useRecordClients();
  const start = useRef(p.mode === 'create' ? p.initial : formFromCustomer(p.customer)).current;
  const [values, setValues] = useState<CustomerFormValues>(start);
  const [tried, setTried] = useState(false);
  const [errors, setErrors] = useState<CustomerFormErrors>({});
  const [problem, setProblem] = useState<Problem | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [gone, setGone] = useState(false);
  const [checking, setChecking] = useState(false);
  const [duplicate, setDuplicate] = useState<Duplicate | null>(null);
  const confirmedPhone = useRef<string | null>(null);
  // One create keeps one id for its whole life, so every resend can be recognised.
  const requestId = useRef(newRequestId('customerCreate'));
  const kept = useRef<CreateCustomerBody | UpdateCustomerBody | null>(null);
  const create = useCreateCustomer();
  const update = useUpdateCustomer();
  const pending = create.isPending || update.isPending || checking;

  const set = <K extends keyof CustomerFormValues>(key: K, value: CustomerFormValues[K]) => {
    setValues((v) => ({ ...v, [key]: value }));
    if (key === 'phone') setDuplicate(null);
  };

  const dirty = !sameForm(values, start) || unknown;
  const leaveText = unknown ? (p.mode === 'create' ? LEAVE_AFTER_UNKNOWN_CREATE : LEAVE_AFTER_UNKNOWN_EDIT) : LEAVE_TEXT;
  const onDirty = p.onDirty;
  useEffect(() => onDirty?.(dirty, leaveText), [dirty, leaveText, onDirty]);

  const failed = (e: unknown) => {
    const pr = problemOf(e);
    if (p.mode === 'edit' && pr.kind === 'http' && pr.status === 404) {
      setGone(true);
      return;
    }
    if (isNoAnswer(pr)) {
      setUnknown(true);
      setProblem(null);
      return;
    }
    setProblem(pr);
  };

  const send = (body: CreateCustomerBody | UpdateCustomerBody) => {
    setProblem(null);
    kept.current = body;
    if (p.mode === 'create') {
      create.submit(body as CreateCustomerBody, { onSuccess: (c) => p.onCreated(c), onError: failed });
    } else {
      update.submit({ id: p.customer.publicId, body: body as UpdateCustomerBody }, { onSuccess: (c) => p.onSaved(c), onError: failed });
    }
  };

  const duplicateOf = async (phone: string): Promise<Duplicate | null> => {
    try {
      const found = await listCustomers(get, { search: duplicateSearchText(phone), limit: 20, includeVehicles: true });
      const same = found.find((c) => c.phone === phone);
      if (!same) return null;
      const plates = (same.vehicles ?? []).slice(0, 2).map((v) => formatPlate(v.plateNumber));
      return { publicId: same.publicId, line: [same.displayName, displayPhone(same.phone), ...plates].join(' · ') };
    } catch {
      // The check only helps; a failed read must not stop the create.
      return null;
    }
  };

  const submit = async () => {
    if (pending) return;
    if (unknown && kept.current) {
      send(kept.current);
      return;
    }
    setTried(true);
    const found = validateCustomerForm(values);
    setErrors(found);
    const first = firstErrorField(found);
    if (first) {
      setTimeout(() => document.getElementById(fieldId(first))?.focus(), 0);
      return;
    }
    if (p.mode === 'edit') {
      send(customerBodyFields(values, 'update') as UpdateCustomerBody);
      return;
    }
    const phone = normalizePhone(values.phone)!;
    if (phone !== confirmedPhone.current) {
      setChecking(true);
      const dup = await duplicateOf(phone);
      setChecking(false);
      if (dup) {
        setDuplicate(dup);
        return;
      }
    }
    send({ ...customerBodyFields(values, 'create'), clientRequestId: requestId.current } as CreateCustomerBody);
  };

  const saveAnyway = () => {
    confirmedPhone.current = normalizePhone(values.phone);
    setDuplicate(null);
    send({ ...customerBodyFields(values, 'create'), clientRequestId: requestId.current } as CreateCustomerBody);
  };

  const shown = tried ? errors : {};
  const corporate = values.kind === 'CORPORATE';
  const wasCorporate = p.mode === 'edit' && p.customer.customerType === 'CORPORATE';
  const err = (f: CustomerFormField) =>
    shown[f] ? (
      <span className="field-error" id={`${fieldId(f)}-error`}>
        {shown[f]}
      </span>
    ) : null;
  const described = (f: CustomerFormField) => (shown[f] ? { 'aria-invalid': true, 'aria-describedby': `${fieldId(f)}-error` } : { 'aria-invalid': false });

  return (
    <FormPanel
      title={p.mode === 'create' ? 'Müşteri Ekle' : 'Bilgileri Güncelle'}
      subtitle={p.mode === 'create' ? 'Müşteri bilgilerini girerek kaydedin.' : p.customer.displayName}
      submitLabel={unknown && p.mode === 'create' ? 'Yeniden gönder' : p.mode === 'create' ? 'Müşteriyi Kaydet' : 'Kaydet'}
      pending={pending}
      dirty={dirty}
      leaveText={leaveText}
      problem={problem}
      onSubmit={() => void submit()}
      onClose={p.onClose}
    >
      {unknown && (
        <div className="notice-band" role="status">
          <p>
            <strong>Sunucudan yanıt alınamadı.</strong>{' '}
            {p.mode === 'create'
              ? 'Kayıt yapılmış olabilir. “Yeniden gönder” aynı isteği bir kez daha yollar; müşteri iki kez açılmaz. Alanlar bu yüzden kilitli.'
              : 'Değişiklikler kaydedilmiş olabilir. Aynı bilgileri yeniden gönderebilir ya da müşteri bilgilerini kontrol edebilirsiniz.'}
          </p>
        </div>
      )}
      {gone && p.mode === 'edit' && (
        <div className="form-error" role="alert">
          <p>
            <strong>Müşteri bulunamadı.</strong> Bu müşteri başka bir yerde silinmiş olabilir. Yazdıklarınız kaydedilmedi.
          </p>
          <button type="button" className="btn btn-secondary btn-small" onClick={() => p.onSearchArchive(p.customer.displayName)}>
            Arşiv’de ara
          </button>
        </div>
      )}
      {duplicate && p.mode === 'create' && (
        <div className="notice-band" role="alert">
          <p>
            <strong>Bu telefonla kayıtlı bir müşteri var.</strong>
            <br />
            {duplicate.line}
          </p>
          <div className="rec-row-actions">
            <button type="button" className="btn btn-secondary btn-small" onClick={() => p.onOpenExisting(duplicate.publicId)}>
              Kaydı aç
            </button>
            <button type="button" className="btn btn-primary btn-small" onClick={saveAnyway}>
              Yine de kaydet
            </button>
          </div>
        </div>
      )}
      <fieldset className="form-fields rec-fields" disabled={unknown && p.mode === 'create'}>
        <div className="field">
          <span className="field-label" id="cus-kind-label">
            Müşteri türü
          </span>
          <div className="rec-segments" role="radiogroup" aria-labelledby="cus-kind-label">
            {(['INDIVIDUAL', 'CORPORATE'] as const).map((k) => (
              <button key={k} type="button" role="radio" aria-checked={values.kind === k} className={`rec-segment ${values.kind === k ? 'is-active' : ''}`} onClick={() => set('kind', k)}>
                {k === 'INDIVIDUAL' ? 'Bireysel' : 'Kurumsal'}
              </button>
            ))}
          </div>
        </div>
        {wasCorporate && !corporate && (
          <div className="notice-band" role="note">
            <p>
              <strong>Kurumsal bilgiler silinecek</strong>
              <br />
              Bireysel olarak kaydetmek kurum adını ve VKN/TCKN bilgisini kaldırır.
            </p>
          </div>
        )}
        {corporate ? (
          <>
            <label className="field">
              <span className="field-label">Kurum Adı</span>
              <input id={fieldId('institutionName')} maxLength={160} placeholder="Örn. Kuzey Lojistik A.Ş." value={values.institutionName} onChange={(e) => set('institutionName', e.target.value)} {...described('institutionName')} />
              {err('institutionName')}
            </label>
            <label className="field">
              <span className="field-label">VKN / TCKN</span>
              <input id={fieldId('taxId')} inputMode="numeric" maxLength={14} value={values.taxId} onChange={(e) => set('taxId', e.target.value)} {...described('taxId')} />
              <span className="hint">10 hane VKN veya 11 hane TCKN. Bu bir biçim kontrolüdür.</span>
              {err('taxId')}
            </label>
          </>
        ) : (
          <div className="form-row">
            <label className="field">
              <span className="field-label">Ad</span>
              <input id={fieldId('firstName')} maxLength={121} autoComplete="off" value={values.firstName} onChange={(e) => set('firstName', e.target.value)} {...described('firstName')} />
              {err('firstName')}
            </label>
            <label className="field">
              <span className="field-label">Soyad</span>
              <input id={fieldId('lastName')} maxLength={121} autoComplete="off" value={values.lastName} onChange={(e) => set('lastName', e.target.value)} {...described('lastName')} />
              {err('lastName')}
            </label>
          </div>
        )}
        <label className="field">
          <span className="field-label">Telefon</span>
          <span className={`input-affix ${shown.phone ? 'is-invalid' : ''}`}>
            {!values.phone.trim().startsWith('+') && <span>+90</span>}
            <input id={fieldId('phone')} inputMode="tel" maxLength={24} placeholder="532 000 11 01" value={values.phone} onChange={(e) => set('phone', e.target.value)} {...described('phone')} />
          </span>
          {err('phone')}
        </label>
        <label className="field">
          <span className="field-label">Not</span>
          <textarea id={fieldId('note')} rows={3} maxLength={20_000} placeholder="Örn. tercih, araç dışı bilgi vb." value={values.note} onChange={(e) => set('note', e.target.value)} {...described('note')} />
          {err('note')}
        </label>
      </fieldset>
    </FormPanel>
  );
}

function fieldId(f: CustomerFormField): string {
  return `cus-${f}`;
}
