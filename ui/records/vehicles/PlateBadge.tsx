import { displayPlate } from './rules';

export function PlateBadge({ plate, large = false }: { plate: string; large?: boolean }) {
  return (
    <span className={`rec-plate-badge ${large ? 'is-large' : ''}`}>
      <span aria-hidden="true">TR</span>
      <span>{displayPlate(plate)}</span>
    </span>
  );
}
