import { Segments } from '../../foundation/ui/Segments';
import type { Period } from './api';

const LABELS: [Period, string][] = [
  ['THIS_MONTH', 'Bu ay'],
  ['LAST_30_DAYS', 'Son 30 gün'],
  ['LAST_90_DAYS', 'Son 90 gün'],
  ['ALL_TIME', 'Tümü'],
];

export function PeriodSegments({ value, onChange }: { value: Period; onChange: (p: Period) => void }) {
  return <Segments label="Dönem" options={LABELS} value={value} onChange={onChange} />;
}
