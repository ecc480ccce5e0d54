import { istanbulDay } from '../../foundation/format/dates';
import { Field } from '../../foundation/ui/Field';
import { addMonths, PRESETS } from './rules';

export const DAY_ERROR = 'Geçerli bir sonraki bakım tarihi girin.';

/** The due day with its presets; the preset equal to the chosen day shows as on. */
export function DueDayField({ value, onChange, error, disabled, hint }: { value: string; onChange: (day: string) => void; error: string | null; disabled: boolean; hint?: string }) {
  const today = istanbulDay(new Date());
  return (
    <Field label="Sonraki bakım" error={error} hint={hint}>
      {(control) => (
        <div className="mnt-due">
          <div className="segments" role="group" aria-label="Hazır süreler">
            {PRESETS.map(([months, label]) => {
              const day = addMonths(today, months);
              return (
                <button key={months} type="button" className={`segment ${value === day ? 'on' : ''}`} aria-pressed={value === day} disabled={disabled} onClick={() => onChange(day)}>
                  {label}
                </button>
              );
            })}
          </div>
          <input {...control} type="date" className="svc-input" value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
        </div>
      )}
    </Field>
  );
}
