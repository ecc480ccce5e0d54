import { trUpper } from './text';

const PLATE = /^(\d{2})([A-Z]{1,3})(\d{1,5})$/;

/** A typed plate in its travelling form (no spaces, capitals), or null when it is not one. */
export function normalizePlate(typed: string): string | null {
  const t = trUpper(typed.replace(/\s+/g, ''));
  return PLATE.test(t) ? t : null;
}

/** "34ABC123" → "34 ABC 123"; anything else is shown as it stands. */
export function formatPlate(plate: string | null | undefined): string {
  if (!plate) return '—';
  const m = PLATE.exec(plate);
  return m ? `${m[1]} ${m[2]} ${m[3]}` : plate;
}
