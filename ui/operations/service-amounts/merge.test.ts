import { describe, expect, it } from 'vitest';
import type { EditableLine } from './editableLine';
import { storedLine, serviceRecord } from './fixtures';
import { valuesFromRecord, type AmountsValues } from './formValues';
import { mergeAmounts, mergeNote } from './merge';

const card = { publicId: 'card_pad', packageQuantity: null };
const base = serviceRecord({
  laborChargeCents: 50_000,
  items: [
    storedLine({ publicId: 'sli_op000001', title: 'Fren işçiliği', unitAmountCents: 100_000 }),
    storedLine({ publicId: 'sli_pt000001', lineKind: 'PART', partSource: 'MANUAL', title: 'Balata', unitAmountCents: 80_000, offStock: true, offStockUnitCostCents: 50_000 }),
    storedLine({ publicId: 'sli_pt000002', lineKind: 'PART', partSource: 'MANUAL', title: 'Disk', unitAmountCents: 120_000 }),
  ],
});

/** Values read from a record whose lines were changed as `edit` says; keys match the base rows. */
function variant(edit: (items: typeof base.items) => typeof base.items, over: Partial<typeof base> = {}): AmountsValues {
  return valuesFromRecord({ ...base, ...over, items: edit(base.items.map((l) => ({ ...l }))) });
}

function setup() {
  const b = valuesFromRecord(base);
  const u: AmountsValues = { ...b, lines: b.lines.map((l) => ({ ...l })) };
  return { b, u };
}

const line = (v: AmountsValues, title: string): EditableLine => v.lines.find((l) => l.title === title)!;

describe('three-way merge of the amounts', () => {
  it('takes the fresh values when nothing was typed, and keeps everything when the service is blocked', () => {
    const { b, u } = setup();
    const f = variant((i) => i.slice(1), { laborChargeCents: 70_000 });
    expect(mergeAmounts(u, b, f, 'full', 'full')).toMatchObject({ outcome: 'fresh', values: f });
    u.labor = '1';
    expect(mergeAmounts(u, b, f, null, 'full')).toMatchObject({ outcome: 'blocked', values: u });
  });

  it('keeps the user values when only the user changed something', () => {
    const { b, u } = setup();
    u.lines[0] = { ...u.lines[0]!, unitAmount: '1200' };
    const r = mergeAmounts(u, b, valuesFromRecord(base), 'full', 'full');
    expect(r.outcome).toBe('kept');
    expect(line(r.values, 'Fren işçiliği').unitAmount).toBe('1200');
    expect(mergeNote(r)).toEqual([]);
  });

  it('merges field by field, reporting both-side changes with the user value kept', () => {
    const { b, u } = setup();
    u.lines[0] = { ...u.lines[0]!, unitAmount: '1200' };
    u.lines[1] = { ...u.lines[1]!, title: 'Ön balata' };
    u.labor = '600';
    const f = variant((i) => {
      i[0]!.unitAmountCents = 110_000;
      i[1]!.quantity = 2;
      return i;
    }, { laborChargeCents: 55_000, vatEnabled: true });
    const r = mergeAmounts(u, b, f, 'full', 'full');
    expect(r.outcome).toBe('merged');
    expect(line(r.values, 'Fren işçiliği').unitAmount).toBe('1200');
    expect(line(r.values, 'Ön balata')).toMatchObject({ quantity: '2', unitCost: '500' });
    expect(r.values).toMatchObject({ labor: '600', vatEnabled: true });
    expect(mergeNote(r)).toEqual([
      'Servis başka bir yerde değişti ve yeniden okundu. Sizin değiştirdikleriniz duruyor; diğer alanlar güncel değerlerle dolduruldu.',
      'Her iki yerde de değişen alanlar (sizinki duruyor): "Fren işçiliği": birim fiyat; işçilik ücreti.',
    ]);
  });

  it('brings back a row deleted elsewhere as a new line when the user edited it, and drops it otherwise', () => {
    const { b, u } = setup();
    u.lines[1] = { ...u.lines[1]!, unitAmount: '850' };
    const f = variant((i) => [i[0]!]);
    const r = mergeAmounts(u, b, f, 'full', 'full');
    expect(r.values.lines.map((l) => [l.title, l.stored?.publicId ?? null])).toEqual([
      ['Fren işçiliği', 'sli_op000001'],
      ['Balata', null],
    ]);
    expect(mergeNote(r).slice(1)).toEqual([
      '"Balata" kalemi başka bir yerde silinmiş. Değişikliğiniz yeni kalem olarak duruyor; istemiyorsanız satırı kaldırın.',
      '"Disk" kalemi başka bir yerde silinmiş; formdan da çıkarıldı.',
    ]);
  });

  it('appends rows added elsewhere and keeps a removed row removed, saying it changed', () => {
    const { b, u } = setup();
    u.lines = u.lines.filter((l) => l.title !== 'Disk');
    u.lines.push({ ...u.lines[0]!, key: 'new', stored: null, kindLocked: false, title: 'Hidrolik' });
    const f = variant((i) => {
      i[2]!.unitAmountCents = 130_000;
      return [...i, storedLine({ publicId: 'sli_new00001', title: 'Fren hidroliği', unitAmountCents: 30_000 }), storedLine({ publicId: 'sli_new00002', title: 'Toz keçesi' })];
    });
    const r = mergeAmounts(u, b, f, 'full', 'full');
    expect(r.values.lines.map((l) => l.title)).toEqual(['Fren işçiliği', 'Balata', 'Hidrolik', 'Fren hidroliği', 'Toz keçesi']);
    expect(mergeNote(r).slice(1)).toEqual([
      '"Fren hidroliği", "Toz keçesi" kalemleri başka bir yerde eklenmiş; forma eklendi.',
      'Kaldırdığınız "Disk" kalemi başka bir yerde değişmiş; formda yine yok, kaydederseniz servisten çıkar.',
    ]);
  });

  it('follows the side that changed the row into something else, losing the other side’s inputs', () => {
    const { b, u } = setup();
    u.lines[1] = { ...u.lines[1]!, unitCost: '550', quantity: '3' };
    // Elsewhere the manual part was bound to a stock card that is in stock: no cost applies.
    const f = variant((i) => {
      i[1] = { ...i[1]!, partSource: 'SHOP_CARD', stockCard: card, unit: 'PIECE', offStock: false, offStockUnitCostCents: undefined, quantity: 1 };
      return i;
    });
    const r = mergeAmounts(u, b, f, 'full', 'full');
    expect(line(r.values, 'Balata')).toMatchObject({ source: 'SHOP_CARD', quantity: '1', unitCost: '' });
    expect(mergeNote(r)).toContain('Kalem başka bir yerde değiştiği için şu girdikleriniz artık ona uymuyor ve alınmadı: "Balata": miktar 3, alış fiyatı 550.');
  });

  it('in discount mode keeps only the user discount, naming a payment that arrived meanwhile', () => {
    const { b, u } = setup();
    u.labor = '700';
    u.discount = '50';
    const f = variant((i) => i, { commercialEditLock: 'discount', laborChargeCents: 60_000 });
    const r = mergeAmounts(u, b, f, 'discount', 'full');
    expect(r.values).toMatchObject({ labor: '600', discount: '50' });
    expect(mergeNote(r)).toEqual(['Bu arada servise ödeme alınmış. Kalemler, işçilik ve KDV kayıtlı hâline döndü; yalnız girdiğiniz iskonto duruyor.']);
    const both = mergeAmounts(u, b, variant((i) => i, { laborDiscountCents: 2_000 }), 'discount', 'discount');
    expect(both.values.discount).toBe('50');
    expect(both.report.conflicts).toEqual(['işçilik iskontosu']);
  });
});
