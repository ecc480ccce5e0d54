import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import {
  createBasicExpense,
  createEquipmentExpense,
  getMonthlySeries,
  getShopExpense,
  getVehicleLedger,
  listFinanceActivity,
  listReceivables,
  listShopExpenses,
  updateBasicExpense,
  updateEquipmentExpense,
} from '../operations/finance/api';
import { expenseFields, EMPTY_EXPENSE } from '../operations/finance/expenseRules';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The Finance screen's reads and the expense writes, parsed by the screen's own descriptions.
describe('finance against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;
  const today = new Date().toISOString().slice(0, 10);

  beforeAll(async () => {
    service = await startService(serviceBinary());
    ({ get, write } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);
  afterAll(async () => service?.stop());

  it('saves both kinds of expense as the form builds them, edits them by version and lists them with totals', async () => {
    const basic = await createBasicExpense(write, {
      ...(expenseFields({ ...EMPTY_EXPENSE('BASIC', today), category: 'FUEL', method: 'CASH', amount: '120', vat: 2000 }, false) as Parameters<typeof createBasicExpense>[1]),
      clientRequestId: crypto.randomUUID(),
    });
    expect(basic).toMatchObject({ amountCents: 12_000, vatAmountCents: 2_000, version: 1 });
    const edited = await updateBasicExpense(write, basic.publicId, { amountCents: 24_000, category: 'TAXI', paymentMethod: 'CARD', expectedVersion: 1 });
    expect(edited).toMatchObject({ category: 'TAXI', vatRateBps: 2000, vatAmountCents: 4_000, version: 2 });
    await expect(updateBasicExpense(write, basic.publicId, { amountCents: 1, category: 'TAXI', paymentMethod: 'CARD', expectedVersion: 1 })).rejects.toMatchObject({ problem: { status: 409 } });

    const fields = expenseFields(
      { ...EMPTY_EXPENSE('EQUIPMENT', today), category: 'MACHINERY', name: 'Kompresör', method: 'TRANSFER', quantityMode: true, quantity: '2', unitPrice: '1.500', vendor: 'Usta Makine' },
      false,
    );
    const equipment = await createEquipmentExpense(write, { ...(fields as Parameters<typeof createEquipmentExpense>[1]), clientRequestId: crypto.randomUUID() });
    expect(equipment).toMatchObject({ amountCents: 300_000, entryMode: 'QUANTITY_UNIT_PRICE', quantity: 2, occurredOn: today });
    const renamed = await updateEquipmentExpense(write, equipment.publicId, { ...(fields as Parameters<typeof createEquipmentExpense>[1]), name: 'Hava kompresörü', expectedVersion: 1 });
    expect(renamed.name).toBe('Hava kompresörü');

    const detail = await getShopExpense(get, basic.publicId);
    expect(detail.revisions).toHaveLength(1);
    const month = await listShopExpenses(get, { period: 'THIS_MONTH', withVat: true });
    expect(month.filteredCount).toBe(2);
    expect(month.filteredTotalCents).toBe(324_000);
    expect(month.filteredWithVatCount).toBe(1);
    const found = await listShopExpenses(get, { period: 'ALL_TIME', q: 'usta' });
    expect(found.items.map((i) => i.title)).toEqual(['Hava kompresörü']);

    const series = await getMonthlySeries(get, Number(today.slice(0, 4)));
    const thisMonth = series.months.find((m) => m.month === today.slice(0, 7))!;
    expect(thisMonth.basicExpenseCents).toBe(24_000);
    expect(thisMonth.equipmentExpenseCents).toBe(300_000);
  });

  it('reads receivables, the activity of a period and the vehicle ledger in the described forms', async () => {
    const receivables = await listReceivables(get, 0);
    expect(receivables.items.length).toBeGreaterThan(0);
    const activity = await listFinanceActivity(get, { period: 'ALL_TIME' });
    expect(activity.items.some((i) => i.kind === 'SERVICE_COMPLETED')).toBe(true);
    const payments = await listFinanceActivity(get, { period: 'ALL_TIME', kind: 'PAYMENT' });
    expect(payments.items.every((i) => i.kind === 'PAYMENT')).toBe(true);
    const ledger = await getVehicleLedger(get, 'THIS_YEAR');
    expect(ledger.totals.vehicleCount).toBe(ledger.vehicles.length);
    expect(ledger.vehicles.reduce((s, v) => s + v.revenueCents, 0)).toBe(ledger.totals.revenueCents);
  });
});
