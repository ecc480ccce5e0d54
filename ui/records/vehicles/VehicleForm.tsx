import { useCallback, useEffect, useRef, useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type ConflictCard, type Problem } from '../../foundation/api/problem';
import { newRequestId } from '../../foundation/api/requestId';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { useRecordClients } from '../customers/clients';
import { composeWriteMessage } from '../../foundation/api/outcome';
import { listVehicles, type CatalogSeries, type CatalogVariant, type Vehicle } from './api';
import { CatalogPicker } from './CatalogPicker';
import { CustomerPicker } from './CustomerPicker';
import { useCreateVehicle, useRestoreVehicle, useSetVin, useUpdateVehicle } from './mutations';
import { useBusinessRules, useMakes, useSeries, useVariants } from './queries';
import {
  ALL_REQUIRED,
  BODY_TYPES,
  bodyTypeFromCatalog,
  createVehicleFields,
  displayPlate,
  EMPTY_VEHICLE_FORM,
  firstVehicleError,
  foreignPlateHint,
  fuelFromCatalog,
  FUEL_CHOICES,
  normalizeVin,
  ownerName,
  transmissionFromCatalog,
  TRANSMISSION_CHOICES,
  typingKm,
  typingPlate,
  updateVehicleFields,
  validateVehicleCreate,
  validateVehicleEdit,
  vehicleTitle,
  withStored,
  type CatalogChoice,
  type VehicleErrors,
  type VehicleField,
  type VehicleFormValues,
} from './rules';
import type { CreateVehicleBody } from './writes';

export const VEHICLE_LEAVE_TEXT = 'Yazdığınız araç bilgileri kaydedilmedi. Formu kapatırsanız silinir.';
const TAKEN_PLATE = 'Bu plaka bu dükkanda zaten kayıtlı.';

export type VehicleFormProps =
  | {
      mode: 'create';
      initial?: { plate?: string; customer?: { publicId: string; name: string } | null };
      onCreated: (v: Vehicle, restored: boolean) => void;
      onOpenExisting: (v: Vehicle) => void;
      onClose: () => void;
      onDirty?: (dirty: boolean) => void;
    }
  | { mode: 'edit'; vehicle: Vehicle; onSaved: (v: Vehicle, warning: string | null) => void; onClose: () => void; onDirty?: (dirty: boolean) => void };

function formFromVehicle(v: Vehicle): VehicleFormValues {
  return {
    ...EMPTY_VEHICLE_FORM,
    make: { id: v.makeCatalogPublicId ?? null, name: v.brand },
    series: { id: v.modelCatalogPublicId ?? null, name: v.model },
    variant: v.variantName || v.customVariantName ? { id: v.variantCatalogPublicId ?? null, name: (v.variantName || v.customVariantName)! } : null,
    year: v.year == null ? '' : String(v.year),
    vin: v.vinNormalized ?? '',
    fuel: v.fuelType ?? '',
    transmission: v.transmissionType ?? '',
    bodyType: v.bodyType ?? '',
    drivetrain: '',
    catalogFuelLabel: '',
    note: v.note ?? '',
  };
}

const fieldId = (f: VehicleField) => `veh-${f}`;

export function VehicleForm(p: VehicleFormProps) {
  const { get } = useRecordClients();
  const start = useRef<VehicleFormValues>(
    p.mode === 'edit'
      ? formFromVehicle(p.vehicle)
      : { ...EMPTY_VEHICLE_FORM, plate: p.initial?.plate ? typingPlate(p.initial.plate) : '', customer: p.initial?.customer ?? null },
  ).current;
  const [values, setValues] = useState<VehicleFormValues>(start);
  const [tried, setTried] = useState(false);
  const [errors, setErrors] = useState<VehicleErrors>({});
  const [problem, setProblem] = useState<Problem | null>(null);
  const [notice, setNotice] = useState<{ text: string; hint?: string; existing?: Vehicle } | null>(null);
  const [question, setQuestion] = useState<ConflictCard | null>(null);
  const [questionError, setQuestionError] = useState<string | null>(null);
  const [unknown, setUnknown] = useState(false);
  const [matching, setMatching] = useState({ series: false, variant: false });
  const asked = useRef(new Set<string>());
  const requestId = useRef(newRequestId('vehicleCreate'));
  const rules = useBusinessRules();
  const create = useCreateVehicle();
  const restore = useRestoreVehicle();
  const update = useUpdateVehicle();
  const setVin = useSetVin();
  const pending = create.isPending || restore.isPending || update.isPending || setVin.isPending;
  const required = rules.data?.requiredFields ?? ALL_REQUIRED;

  const set = <K extends keyof VehicleFormValues>(key: K, value: VehicleFormValues[K]) => setValues((v) => ({ ...v, [key]: value }));
  const dirty = unknown || (Object.keys(values) as (keyof VehicleFormValues)[]).some((k) => JSON.stringify(values[k]) !== JSON.stringify(start[k]));
  const onDirty = p.onDirty;
  useEffect(() => onDirty?.(dirty), [dirty, onDirty]);

  const pickMake = useCallback((make: CatalogChoice | null) => {
    setValues((v) => (v.make?.id === make?.id && v.make?.name === make?.name ? v : { ...v, make, series: null, variant: null, transmission: '', bodyType: '' }));
  }, []);
  const pickSeries = useCallback((series: CatalogChoice | null, _e: CatalogSeries | null) => {
    setValues((v) => (v.series?.id === series?.id && v.series?.name === series?.name ? v : { ...v, series, variant: null, drivetrain: '', catalogFuelLabel: '' }));
  }, []);
  const pickVariant = useCallback((variant: CatalogChoice | null, e: CatalogVariant | null) => {
    setValues((v) => {
      if (!e) return { ...v, variant };
      return {
        ...v,
        variant,
        fuel: fuelFromCatalog(e.fuelTypeLabel) ?? v.fuel,
        transmission: transmissionFromCatalog(e.transmissionTypeLabel) ?? v.transmission,
        bodyType: bodyTypeFromCatalog(e.bodyTypeLabel) ?? v.bodyType,
        drivetrain: e.drivetrainLabel ?? '',
        catalogFuelLabel: e.fuelTypeLabel ?? '',
      };
    });
  }, []);
  const onSeriesMatching = useCallback((m: boolean) => setMatching((s) => (s.series === m ? s : { ...s, series: m })), []);
  const onVariantMatching = useCallback((m: boolean) => setMatching((s) => (s.variant === m ? s : { ...s, variant: m })), []);

  const makeId = values.make?.id ?? null;
  const seriesId = values.series?.id ?? null;
  const useMakeOptions = (q: string, enabled: boolean) => useMakes(q, enabled);
  const useSeriesOptions = (q: string, enabled: boolean) => useSeries(makeId, q, enabled);
  const useVariantOptions = (q: string, enabled: boolean) => useVariants(seriesId, q, enabled);

  const focusFirst = (found: VehicleErrors) => {
    const first = firstVehicleError(found);
    if (first) setTimeout(() => document.getElementById(fieldId(first))?.focus(), 0);
  };

  const createFailed = async (e: unknown, body: CreateVehicleBody) => {
    const pr = problemOf(e);
    if (isNoAnswer(pr)) {
      setUnknown(true);
      return;
    }
    if (pr.code === 'VEHICLE_PREVIOUSLY_REGISTERED' && pr.card) {
      if (!asked.current.has(pr.card.publicId)) {
        asked.current.add(pr.card.publicId);
        setQuestion(pr.card);
      } else {
        setProblem(pr);
      }
      return;
    }
    if (pr.code === 'VEHICLE_VIN_ALREADY_IN_USE') {
      setNotice({ text: pr.detail ?? 'Bu aracın şasi numarası zaten kayıtlı.', hint: 'Şasi numarasını kontrol edin.' });
      return;
    }
    if (pr.status === 409 && pr.detail === TAKEN_PLATE) {
      setNotice({ text: TAKEN_PLATE });
      const found = await listVehicles(get, { search: body.plateNumber, limit: 5 }).catch(() => []);
      const existing = found.find((v) => v.plateNumber === body.plateNumber);
      if (existing) setNotice({ text: TAKEN_PLATE, existing });
      return;
    }
    setProblem(pr);
  };

  const sendCreate = (decision: 'ASK' | 'CREATE_NEW') => {
    const body = { ...createVehicleFields(values), previousVehicleDecision: decision, clientRequestId: requestId.current } as CreateVehicleBody;
    setProblem(null);
    setNotice(null);
    create.submit(body, { onSuccess: (v) => p.mode === 'create' && p.onCreated(v, false), onError: (e) => void createFailed(e, body) });
  };

  const sendEdit = (v: Vehicle) => {
    const stored = {
      makeCatalogPublicId: v.makeCatalogPublicId ?? null,
      modelCatalogPublicId: v.modelCatalogPublicId ?? null,
      variantCatalogPublicId: v.variantCatalogPublicId ?? null,
      year: v.year ?? null,
      drivetrain: v.drivetrain ?? null,
      catalogFuelLabel: v.catalogFuelLabel ?? null,
    };
    setProblem(null);
    update.submit(
      { id: v.publicId, body: updateVehicleFields(values, stored) },
      {
        onSuccess: (saved) => {
          const vin = normalizeVin(values.vin);
          if (vin === '' || vin === (v.vinNormalized ?? '')) {
            if (p.mode === 'edit') p.onSaved(saved, null);
            return;
          }
          setVin.submit(
            { id: v.publicId, vin },
            {
              onSuccess: (withVin) => p.mode === 'edit' && p.onSaved(withVin, null),
              onError: (e) => {
                const pr = problemOf(e);
                if (pr.kind === 'unauthorized') return;
                const warning = isNoAnswer(pr)
                  ? 'Araç bilgileri kaydedildi. Şasi numarası için yanıt alınamadı; kaydedilmiş olabilir. Kaydı kontrol edin.'
                  : `Araç bilgileri kaydedildi. Şasi numarası kaydedilemedi: ${pr.detail ?? pr.message}`;
                if (p.mode === 'edit') p.onSaved(saved, warning);
              },
            },
          );
        },
        onError: (e) => setProblem(problemOf(e)),
      },
    );
  };

  const submit = () => {
    if (pending || matching.series || matching.variant) return;
    if (p.mode === 'create' && unknown) {
      sendCreate('ASK');
      return;
    }
    setTried(true);
    const found =
      p.mode === 'create' ? validateVehicleCreate(values, required, new Date()) : validateVehicleEdit(values, { year: p.vehicle.year ?? null, vin: p.vehicle.vinNormalized ?? null }, new Date());
    setErrors(found);
    if (Object.keys(found).length > 0) {
      focusFirst(found);
      return;
    }
    if (p.mode === 'create') sendCreate('ASK');
    else sendEdit(p.vehicle);
  };

  const restoreOld = (card: ConflictCard) => {
    setQuestionError(null);
    restore.submit(card.publicId, {
      onSuccess: (v) => {
        setQuestion(null);
        if (p.mode === 'create') p.onCreated(v, true);
      },
      onError: (e) => setQuestionError(composeWriteMessage(problemOf(e))),
    });
  };

  const shown = tried ? errors : {};
  const req = p.mode === 'create' ? required : { bodyType: false, fuel: false, transmission: false, variant: false, year: false };
  const mark = (label: string, on: boolean) => (on ? `${label} *` : label);
  const editing = p.mode === 'edit';
  const vinChanged = editing && values.vin.trim() !== '' && normalizeVin(values.vin) !== (p.vehicle.vinNormalized ?? '');
  const plateInvalid = shown.plate !== undefined;

  const select = (f: 'fuel' | 'transmission' | 'bodyType', label: string, placeholder: string, choices: { value: string; label: string }[]) => (
    <div className="field">
      <label className="field-label" htmlFor={fieldId(f)}>
        {mark(label, req[f === 'bodyType' ? 'bodyType' : f])}
      </label>
      <select id={fieldId(f)} value={values[f]} onChange={(e) => set(f, e.target.value)} aria-invalid={shown[f] ? true : undefined} aria-describedby={shown[f] ? `${fieldId(f)}-error` : undefined}>
        <option value="">{placeholder}</option>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
      {shown[f] && (
        <span className="field-error" id={`${fieldId(f)}-error`}>
          {shown[f]}
        </span>
      )}
    </div>
  );
  const errorOf = (f: VehicleField) =>
    shown[f] ? (
      <span className="field-error" id={`${fieldId(f)}-error`}>
        {shown[f]}
      </span>
    ) : null;
  const aria = (f: VehicleField) => (shown[f] ? { 'aria-invalid': true as const, 'aria-describedby': `${fieldId(f)}-error` } : {});

  return (
    <FormPanel
      title={editing ? 'Bilgileri Güncelle' : 'Araç Ekle'}
      subtitle={editing ? displayPlate(p.vehicle.plateNumber) : 'Araç bilgilerini girerek kaydedin.'}
      submitLabel={editing ? 'Kaydet' : unknown ? 'Yeniden gönder' : 'Aracı Kaydet'}
      pending={pending}
      submitDisabled={matching.series || matching.variant}
      dirty={dirty}
      leaveText={VEHICLE_LEAVE_TEXT}
      problem={problem}
      onSubmit={submit}
      onClose={p.onClose}
    >
      {unknown && (
        <div className="notice-band" role="status">
          <p>
            <strong>Sunucudan yanıt alınamadı.</strong> Kayıt yapılmış olabilir. “Yeniden gönder” aynı isteği bir kez daha yollar; araç iki kez açılmaz. Alanlar bu yüzden kilitli.
          </p>
        </div>
      )}
      {notice && (
        <div className="form-error" role="alert">
          <p>{notice.text}</p>
          {notice.hint && <p>{notice.hint}</p>}
          {notice.existing && p.mode === 'create' && (
            <>
              <p>{[displayPlate(notice.existing.plateNumber), vehicleTitle(notice.existing), ownerName(notice.existing.customer) ?? '—'].join(' · ')}</p>
              <button type="button" className="btn btn-secondary btn-small" onClick={() => p.onOpenExisting(notice.existing!)}>
                Kayıtlı aracı aç
              </button>
            </>
          )}
        </div>
      )}
      {editing && <p className="hint">Plaka ve araç sahibi kendi adımlarıyla değişir. Kilometre mobil uygulamadan, gösterge fotoğrafıyla güncellenir.</p>}
      <fieldset className="form-fields rec-fields" disabled={unknown}>
        {!editing && (
          <div className="field">
            <label className="field-label" htmlFor={fieldId('plate')}>
              Plaka *
            </label>
            <span className={`input-affix ${plateInvalid ? 'is-invalid' : ''}`}>
              <span>TR</span>
              <input id={fieldId('plate')} placeholder="34 ABC 123" maxLength={20} autoComplete="off" value={values.plate} onChange={(e) => set('plate', typingPlate(e.target.value))} {...aria('plate')} />
            </span>
            {errorOf('plate')}
            {plateInvalid && foreignPlateHint(values.plate) && (
              <span className="hint">Yalnız Türkiye plakaları kabul edilir (örnek: 34 ABC 123). Yabancı plakalı araç bu sürümde eklenemez.</span>
            )}
          </div>
        )}
        <CatalogPicker label="Marka *" inputId={fieldId('make')} placeholder="Marka ara veya seç" value={values.make} onPick={pickMake} allowFree={false} useOptions={useMakeOptions} error={shown.make} />
        <CatalogPicker<CatalogSeries>
          label="Seri *"
          inputId={fieldId('series')}
          placeholder="Seri ara veya yaz"
          disabled={!values.make}
          value={values.series}
          onPick={pickSeries}
          allowFree
          useOptions={useSeriesOptions}
          error={shown.series}
          freeFailedHint="Seri listesi okunamadı. Yazdığınız ad katalog eşleşmesi olmadan kaydedilir."
          onMatching={onSeriesMatching}
        />
        <CatalogPicker<CatalogVariant>
          label={mark('Model', req.variant)}
          inputId={fieldId('variant')}
          placeholder={values.series ? 'Model ara veya yaz' : 'Önce seri seçin'}
          disabled={!values.series}
          value={values.variant}
          onPick={pickVariant}
          allowFree
          useOptions={useVariantOptions}
          detail={(e) => [e.fuelTypeLabel, e.transmissionTypeLabel].filter(Boolean).join(' · ') || null}
          error={shown.variant}
          onMatching={onVariantMatching}
        />
        <div className="form-row">
          <div className="field">
            <label className="field-label" htmlFor={fieldId('year')}>
              {mark('Model Yılı', req.year)}
            </label>
            <input id={fieldId('year')} inputMode="numeric" placeholder="2019" maxLength={4} value={values.year} onChange={(e) => set('year', e.target.value.replace(/\D/g, ''))} {...aria('year')} />
            {errorOf('year')}
          </div>
          {!editing && (
            <div className="field">
              <label className="field-label" htmlFor={fieldId('km')}>
                Güncel Kilometre *
              </label>
              <span className={`input-affix ${shown.km ? 'is-invalid' : ''}`}>
                <input id={fieldId('km')} inputMode="numeric" placeholder="0" maxLength={11} value={values.km} onChange={(e) => set('km', typingKm(e.target.value))} {...aria('km')} />
                <span>km</span>
              </span>
              {errorOf('km')}
            </div>
          )}
        </div>
        {!editing && (
          <CustomerPicker label="Müşteri *" inputId={fieldId('customer')} placeholder="Ad veya telefon ile ara" value={values.customer} onChange={(c) => set('customer', c)} allowAdd error={shown.customer} />
        )}
        <h3 className="rec-section-title">Teknik Bilgiler</h3>
        {select('fuel', 'Yakıt', 'Yakıt seçin', FUEL_CHOICES.map((f) => ({ value: f.value, label: f.label })))}
        {select('transmission', 'Şanzıman', 'Şanzıman seçin', withStored(TRANSMISSION_CHOICES.map((t) => ({ value: t, label: t })), values.transmission))}
        {select('bodyType', 'Kasa Tipi', 'Kasa tipi seçin', withStored(BODY_TYPES, values.bodyType))}
        <div className="field">
          <label className="field-label" htmlFor={fieldId('vin')}>
            {editing && p.vehicle.vinNormalized ? 'Şasi *' : 'Şasi'}
          </label>
          <input id={fieldId('vin')} placeholder="17 karakter" maxLength={32} autoComplete="off" value={values.vin} onChange={(e) => set('vin', e.target.value)} {...aria('vin')} />
          <span className="hint">Yalnız harf ve rakam, en fazla 32 karakter.</span>
          {vinChanged && <span className="hint">Şasi numarası, araç bilgilerinden sonra ayrı bir istekle kaydedilir.</span>}
          {errorOf('vin')}
        </div>
        <div className="field">
          <label className="field-label" htmlFor={fieldId('note')}>
            Not
          </label>
          <textarea id={fieldId('note')} rows={3} maxLength={20_000} placeholder="Örn. Renk, özel durum vb." value={values.note} onChange={(e) => set('note', e.target.value)} {...aria('note')} />
          {errorOf('note')}
        </div>
      </fieldset>
      {question && (
        <ConfirmDialog
          title="Bu araç daha önce kayıtlıydı"
          text={`${displayPlate(question.name)} plakalı araç daha önce bu işletmede kayıtlıydı. Geçmişiyle geri getirilsin mi?`}
          cancelLabel="Vazgeç"
          confirmLabel="Evet, geri getir"
          confirmTone="primary"
          middle={{
            label: 'Hayır, yeni kayıt aç',
            onClick: () => {
              setQuestion(null);
              sendCreate('CREATE_NEW');
            },
          }}
          pending={restore.isPending}
          error={questionError}
          onConfirm={() => restoreOld(question)}
          onCancel={() => setQuestion(null)}
        />
      )}
    </FormPanel>
  );
}
