import { useState } from 'react';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { FormPanel } from '../../foundation/ui/FormPanel';
import { useShellDirty } from './useShellDirty';
import { isPartJob, type Service } from './api';
import { useUpdateDetails } from './mutations';
import { checkDetails, OTHER_TYPE, prefillType, SERVICE_TYPES, type DetailsErrors, type DetailsForm } from './validators';

export function EditDetailsForm({ record, subtitle, onSaved, onClose }: { record: Service; subtitle: string; onSaved: () => void; onClose: () => void }) {
  const partJob = isPartJob(record);
  const original = { serviceType: record.serviceType, currentKm: record.currentKm, description: record.description };
  const [form, setForm] = useState<DetailsForm>(() => ({
    ...prefillType(record.serviceType),
    km: record.currentKm === null ? '' : String(record.currentKm),
    reason: record.description ?? '',
  }));
  const [errors, setErrors] = useState<DetailsErrors>({});
  const [problem, setProblem] = useState<Problem | null>(null);
  const save = useUpdateDetails();
  const set = (k: keyof DetailsForm) => (e: React.ChangeEvent<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>) =>
    setForm((f) => ({ ...f, [k]: e.target.value }));
  const initial = prefillType(record.serviceType);
  const dirty =
    form.choice !== initial.choice || form.custom !== initial.custom || form.km !== (record.currentKm === null ? '' : String(record.currentKm)) || form.reason !== (record.description ?? '');
  useShellDirty(dirty);

  const submit = () => {
    const { errors: found, patch } = checkDetails(form, original, partJob);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      setTimeout(() => document.querySelector<HTMLElement>('.form [aria-invalid="true"]')?.focus(), 0);
      return;
    }
    if (Object.keys(patch).length === 0) return onClose();
    setProblem(null);
    save.submit({ id: record.publicId, patch }, { onSuccess: onSaved, onError: (e) => setProblem(problemOf(e)) });
  };

  return (
    <FormPanel title="Servisi Düzenle" subtitle={subtitle} pending={save.isPending} dirty={dirty} problem={problem} onSubmit={submit} onClose={onClose}>
      {!partJob && (
        <>
          <label className="field">
            <span className="field-label">İşlem Türü</span>
            <select className="svc-input" value={form.choice} onChange={set('choice')} aria-invalid={errors.type !== undefined && form.choice !== OTHER_TYPE}>
              <option value="" disabled>
                Tür seçin
              </option>
              {SERVICE_TYPES.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
            {errors.type && form.choice !== OTHER_TYPE && <span className="field-error">{errors.type}</span>}
          </label>
          {form.choice === OTHER_TYPE && (
            <label className="field">
              <span className="field-label">Özel İşlem Türü</span>
              <input value={form.custom} onChange={set('custom')} maxLength={120} aria-invalid={errors.type !== undefined} />
              {errors.type && <span className="field-error">{errors.type}</span>}
            </label>
          )}
          <label className="field">
            <span className="field-label">Giriş Kilometresi</span>
            <span className={`input-affix ${errors.km ? 'is-invalid' : ''}`}>
              <input inputMode="numeric" value={form.km} onChange={set('km')} maxLength={12} aria-invalid={errors.km !== undefined} />
              <span>km</span>
            </span>
            <span className="hint">Aracın kilometresi de bu değere yükselir ve sonradan düşürülemez.</span>
            {errors.km && <span className="field-error">{errors.km}</span>}
          </label>
        </>
      )}
      <label className="field">
        <span className="field-label">{partJob ? 'Açıklama' : 'Geliş nedeni'}</span>
        <textarea className="svc-input" rows={4} value={form.reason} onChange={set('reason')} aria-invalid={errors.reason !== undefined} />
        {errors.reason && <span className="field-error">{errors.reason}</span>}
      </label>
      {!partJob && <p className="hint">Servis başlangıç zamanı sistem tarafından kaydedilir ve değiştirilemez.</p>}
    </FormPanel>
  );
}
