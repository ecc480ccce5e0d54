import { useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { FormPanel } from '../../foundation/ui/FormPanel';
import type { Vehicle } from './api';
import { useChangePlate } from './mutations';
import { displayPlate, normalizePlate, typingPlate } from './rules';
import type { PlateReason } from './writes';

const REASONS: { value: PlateReason; label: string }[] = [
  { value: 'TYPO', label: 'Yazım hatası' },
  { value: 'OFFICIAL_REPLACEMENT', label: 'Resmi plaka değişimi' },
  { value: 'OTHER', label: 'Diğer' },
];

export function PlateChangeForm({ vehicle, onDone, onClose }: { vehicle: Vehicle; onDone: (v: Vehicle) => void; onClose: () => void }) {
  const [typed, setTyped] = useState('');
  const [reason, setReason] = useState<PlateReason | ''>('');
  const [tried, setTried] = useState(false);
  const [asking, setAsking] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);
  const [landed, setLanded] = useState(false);
  const [unknownSent, setUnknownSent] = useState(false);
  const change = useChangePlate();
  const plate = normalizePlate(typed);
  const old = displayPlate(vehicle.plateNumber);
  const same = plate !== null && plate === vehicle.plateNumber;
  const error = same ? 'Yeni plaka mevcut plaka ile aynı.' : tried && plate === null ? 'Geçerli bir plaka girin.' : null;

  const send = () => {
    setAsking(false);
    setProblem(null);
    change.submit(
      { id: vehicle.publicId, plate: plate!, reason: reason || null },
      {
        onSuccess: onDone,
        onError: (e) => {
          const p = problemOf(e);
          if (unknownSent && p.code === 'VEHICLE_PLATE_UNCHANGED') {
            setLanded(true);
            return;
          }
          if (isNoAnswer(p)) setUnknownSent(true);
          setProblem(p);
        },
      },
    );
  };

  return (
    <FormPanel
      title="Plaka Değiştir"
      subtitle={`Mevcut plaka: ${old}`}
      submitLabel="Plakayı Değiştir"
      pending={change.isPending}
      dirty={typed !== '' || reason !== ''}
      leaveText="Yazdığınız araç bilgileri kaydedilmedi. Formu kapatırsanız silinir."
      problem={problem}
      onSubmit={() => {
        setTried(true);
        if (plate === null || same || landed) return;
        setAsking(true);
      }}
      onClose={onClose}
    >
      {landed && (
        <div className="notice-band" role="status">
          <p>Plaka zaten bu değerde: önceki deneme kaydedilmiş. Formu kapatabilirsiniz.</p>
        </div>
      )}
      <div className="field">
        <label className="field-label" htmlFor="plate-new">
          Yeni plaka
        </label>
        <span className={`input-affix ${error ? 'is-invalid' : ''}`}>
          <span>TR</span>
          <input id="plate-new" placeholder="34 ABC 123" maxLength={20} autoComplete="off" value={typed} onChange={(e) => setTyped(typingPlate(e.target.value))} aria-invalid={error ? true : undefined} aria-describedby={error ? 'plate-new-error' : undefined} />
        </span>
        {error && (
          <span className="field-error" id="plate-new-error">
            {error}
          </span>
        )}
      </div>
      {plate !== null && !same && (
        <p className="rec-pair" aria-label={`${old} plakası ${displayPlate(plate)} olarak değişecek.`}>
          {old} → {displayPlate(plate)}
        </p>
      )}
      <div className="field">
        <label className="field-label" htmlFor="plate-reason">
          Neden (isteğe bağlı)
        </label>
        <select id="plate-reason" value={reason} onChange={(e) => setReason(e.target.value as PlateReason | '')}>
          <option value="">Seçilmedi</option>
          {REASONS.map((r) => (
            <option key={r.value} value={r.value}>
              {r.label}
            </option>
          ))}
        </select>
      </div>
      <p className="hint">Açık servis ve teklif bu araca bağlı kalır. Çakışan plaka kaydı değişikliği durdurur.</p>
      {asking && plate && (
        <ConfirmDialog
          title="Plaka değiştirilsin mi?"
          text={`${old} plakası ${displayPlate(plate)} olarak değişecek. Açık servis ve teklifler aynı araçta kalır.`}
          confirmLabel="Plakayı Değiştir"
          confirmTone="primary"
          onConfirm={send}
          onCancel={() => setAsking(false)}
        />
      )}
    </FormPanel>
  );
}
