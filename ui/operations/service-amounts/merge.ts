import type { EditMode } from './blockers';
import { shortTitle } from './blockers';
import { costApplies, newLineKey, sameLine, type EditableLine } from './editableLine';
import { sameValues, type AmountsValues } from './formValues';

export type MergeOutcome =
  /** The service can no longer be edited here: the user's values stay, read-only. */
  | 'blocked'
  /** Nothing was typed: the form took the fresh values. */
  | 'fresh'
  /** The user's values stay and the service changed elsewhere: see the report. */
  | 'merged'
  /** The user's values stay and nothing else changed. */
  | 'kept';

export interface MergeReport {
  /** Items "title: labels" (or a bare form-level label) changed on both sides. */
  conflicts: string[];
  /** Items "title: inputs" the user typed that no longer fit the row. */
  dropped: string[];
  keptDeleted: string[];
  removedDeleted: string[];
  added: string[];
  removedChanged: string[];
  /** The discount-mode sentence, when the merge went that way. */
  discountNote: string | null;
}

export interface MergeResult {
  values: AmountsValues;
  outcome: MergeOutcome;
  report: MergeReport;
}

const emptyReport = (): MergeReport => ({ conflicts: [], dropped: [], keptDeleted: [], removedDeleted: [], added: [], removedChanged: [], discountNote: null });

type ValueField = 'quantity' | 'unitAmount' | 'unitCost';
const FIELD_LABEL: Record<ValueField, string> = { quantity: 'miktar', unitAmount: 'birim fiyat', unitCost: 'alış fiyatı' };

function costLabel(l: EditableLine): string {
  return l.kind === 'PART' ? 'alış fiyatı' : 'işlem maliyeti';
}

function labelOf(field: ValueField, l: EditableLine): string {
  return field === 'unitCost' ? costLabel(l) : FIELD_LABEL[field];
}

function identity(l: EditableLine): string {
  return `${l.kind}|${l.source}|${l.part?.id ?? ''}|${l.unit}`;
}

/** Three-way choice of one value: the user's change wins; a change on both sides is a conflict. */
function pick<T>(u: T, b: T, f: T, eq: (x: T, y: T) => boolean = Object.is): { value: T; conflict: boolean } {
  const userChanged = !eq(u, b);
  const freshChanged = !eq(f, b);
  if (!userChanged) return { value: f, conflict: false };
  return { value: u, conflict: freshChanged && !eq(u, f) };
}

function mergeRow(u: EditableLine, b: EditableLine, f: EditableLine, report: MergeReport): EditableLine {
  const conflicts: string[] = [];
  const dropped: string[] = [];
  const userIdentity = identity(u) !== identity(b);
  const freshIdentity = identity(f) !== identity(b);
  const identitySide = userIdentity ? u : f;
  if (userIdentity && freshIdentity && identity(u) !== identity(f)) conflicts.push('kalem türü / bağlı parça');

  const out: EditableLine = {
    ...f,
    key: u.key,
    kind: identitySide.kind,
    source: identitySide.source,
    part: identitySide.part,
    unit: identitySide.unit,
  };
  const title = pick(u.title, b.title, f.title);
  out.title = title.value;
  if (title.conflict) conflicts.push('ad');

  const bothFit = identity(u) === identity(identitySide) && identity(f) === identity(identitySide);
  for (const field of ['quantity', 'unitAmount', 'unitCost'] as const) {
    if (bothFit) {
      const r = pick(u[field], b[field], f[field]);
      out[field] = r.value;
      if (r.conflict) conflicts.push(labelOf(field, out));
      continue;
    }
    // The row became something else on one side: its values come with that identity.
    const other = userIdentity ? f : u;
    out[field] = identitySide[field];
    if (other[field] !== b[field] && other[field] !== identitySide[field]) {
      if (userIdentity) conflicts.push(labelOf(field, out));
      else dropped.push(`${labelOf(field, u)} ${u[field].trim() === '' ? 'boş' : u[field]}`);
    }
  }
  if (bothFit) {
    const r = pick(u.offStock, b.offStock, f.offStock);
    out.offStock = r.value;
    if (r.conflict) conflicts.push('stok dışı işareti');
    out.vat = pick(u.vat, b.vat, f.vat, (x, y) => x?.inclusive === y?.inclusive && x?.rateBps === y?.rateBps).value;
  } else {
    const other = userIdentity ? f : u;
    out.offStock = identitySide.offStock;
    out.vat = identitySide.vat;
    if (other.offStock !== b.offStock && other.offStock !== identitySide.offStock) {
      if (userIdentity) conflicts.push('stok dışı işareti');
      else dropped.push('stok dışı işareti');
    }
  }
  if (!costApplies(out) && out.unitCost.trim() !== '') {
    // An in-stock card part takes its cost from stock; a typed cost would be silently ignored.
    if (userIdentity) conflicts.push(labelOf('unitCost', out));
    else dropped.push(`${labelOf('unitCost', out)} ${out.unitCost}`);
    out.unitCost = '';
  }
  const name = `"${shortTitle(out.title)}"`;
  if (conflicts.length) report.conflicts.push(`${name}: ${conflicts.join(', ')}`);
  if (dropped.length) report.dropped.push(`${name}: ${dropped.join(', ')}`);
  return out;
}

function byStoredId(lines: EditableLine[]): Map<string, EditableLine> {
  const m = new Map<string, EditableLine>();
  for (const l of lines) if (l.stored) m.set(l.stored.publicId, l);
  return m;
}

const quoted = (l: EditableLine) => `"${shortTitle(l.title)}"`;

function mergeDiscountMode(u: AmountsValues, b: AmountsValues, f: AmountsValues, from: EditMode | null): MergeResult {
  const report = emptyReport();
  const userDiscount = u.discount !== b.discount;
  const r = pick(u.discount, b.discount, f.discount);
  if (r.conflict) report.conflicts.push('işçilik iskontosu');
  const values = { ...f, discount: r.value };
  if (from === 'full') {
    report.discountNote = userDiscount
      ? 'Bu arada servise ödeme alınmış. Kalemler, işçilik ve KDV kayıtlı hâline döndü; yalnız girdiğiniz iskonto duruyor.'
      : 'Bu arada servise ödeme alınmış. Kalemler, işçilik, iskonto ve KDV kayıtlı hâline döndü.';
  } else if (!sameValues(f, b)) {
    report.discountNote = 'Servis başka bir yerde değişti ve yeniden okundu. Kalemler, işçilik ve KDV güncel değerlerle dolduruldu; girdiğiniz iskonto duruyor.';
  }
  const outcome: MergeOutcome = sameValues(f, b) ? 'kept' : 'merged';
  return { values, outcome, report };
}

/**
 * Joins what the user typed (U) with what the service holds now (F), both measured against
 * the values the form last started from (B), so that neither side's change is lost silently.
 */
export function mergeAmounts(u: AmountsValues, b: AmountsValues, f: AmountsValues, newMode: EditMode | null, fromMode: EditMode | null): MergeResult {
  if (newMode === null) return { values: u, outcome: 'blocked', report: emptyReport() };
  if (sameValues(u, b)) return { values: f, outcome: 'fresh', report: emptyReport() };
  if (newMode === 'discount') return mergeDiscountMode(u, b, f, fromMode);

  const report = emptyReport();
  const base = byStoredId(b.lines);
  const fresh = byStoredId(f.lines);
  const userIds = new Set(u.lines.filter((l) => l.stored).map((l) => l.stored!.publicId));
  const lines: EditableLine[] = [];
  const removedDeleted: EditableLine[] = [];
  for (const row of u.lines) {
    if (!row.stored) {
      lines.push(row);
      continue;
    }
    const id = row.stored.publicId;
    const bRow = base.get(id);
    const fRow = fresh.get(id);
    if (fRow && !bRow) {
      lines.push({ ...fRow, key: row.key });
    } else if (fRow && bRow) {
      lines.push(mergeRow(row, bRow, fRow, report));
    } else if (bRow && sameLine(row, bRow)) {
      removedDeleted.push(row);
    } else {
      // Deleted elsewhere but changed here: the user's work survives as a new line.
      lines.push({ ...row, stored: null, kindLocked: false });
      report.keptDeleted.push(quoted(row));
    }
  }
  for (const fRow of f.lines) {
    const id = fRow.stored?.publicId;
    if (!id || userIds.has(id)) continue;
    const bRow = base.get(id);
    if (!bRow) {
      lines.push({ ...fRow, key: newLineKey() });
      report.added.push(quoted(fRow));
    } else if (!sameLine(fRow, bRow)) {
      report.removedChanged.push(quoted(fRow));
    }
  }
  report.removedDeleted = removedDeleted.map(quoted);

  const formConflicts: string[] = [];
  const labor = pick(u.labor, b.labor, f.labor);
  if (labor.conflict) formConflicts.push('işçilik ücreti');
  const discount = pick(u.discount, b.discount, f.discount);
  if (discount.conflict) formConflicts.push('işçilik iskontosu');
  const vat = pick(u.vatEnabled, b.vatEnabled, f.vatEnabled);
  if (vat.conflict) formConflicts.push('KDV');
  report.conflicts.push(...formConflicts);

  const values: AmountsValues = { lines, labor: labor.value, discount: discount.value, vatEnabled: vat.value };
  return { values, outcome: sameValues(f, b) ? 'kept' : 'merged', report };
}

function several(titles: string[], one: string, many: string): string {
  return titles.length > 1 ? many.replace('{titles}', titles.join(', ')) : one.replace('{titles}', titles.join(', '));
}

/** The sentences the form shows after a merge in full mode. */
export function mergeNote(result: MergeResult): string[] {
  const r = result.report;
  if (r.discountNote) return [r.discountNote, ...(r.conflicts.length ? [`Her iki yerde de değişen alanlar (sizinki duruyor): ${r.conflicts.join('; ')}.`] : [])];
  if (result.outcome !== 'merged') return [];
  const out = ['Servis başka bir yerde değişti ve yeniden okundu. Sizin değiştirdikleriniz duruyor; diğer alanlar güncel değerlerle dolduruldu.'];
  if (r.conflicts.length) out.push(`Her iki yerde de değişen alanlar (sizinki duruyor): ${r.conflicts.join('; ')}.`);
  if (r.dropped.length) out.push(`Kalem başka bir yerde değiştiği için şu girdikleriniz artık ona uymuyor ve alınmadı: ${r.dropped.join('; ')}.`);
  for (const t of r.keptDeleted) {
    out.push(`${t} kalemi başka bir yerde silinmiş. Değişikliğiniz yeni kalem olarak duruyor; istemiyorsanız satırı kaldırın.`);
  }
  if (r.removedDeleted.length) {
    out.push(several(r.removedDeleted, '{titles} kalemi başka bir yerde silinmiş; formdan da çıkarıldı.', '{titles} kalemleri başka bir yerde silinmiş; formdan da çıkarıldı.'));
  }
  if (r.added.length) out.push(several(r.added, '{titles} kalemi başka bir yerde eklenmiş; forma eklendi.', '{titles} kalemleri başka bir yerde eklenmiş; forma eklendi.'));
  if (r.removedChanged.length) {
    out.push(
      several(
        r.removedChanged,
        'Kaldırdığınız {titles} kalemi başka bir yerde değişmiş; formda yine yok, kaydederseniz servisten çıkar.',
        'Kaldırdığınız {titles} kalemleri başka bir yerde değişmiş; formda yine yoklar, kaydederseniz servisten çıkarlar.',
      ),
    );
  }
  return out;
}
