import { describe, expect, it } from 'vitest';
import { composeDemoApi } from '../../foundation/demo/demoApi';
import { accountDemo } from '../../records/customers/accountDemo';
import { allocateCredit, readAccountPage, readOpenJobs, recordCollection, reverseCollection } from '../../records/customers/account';
import { customersDemo } from '../../records/customers/demoRoutes';
import { reportsDemo } from '../../records/reports/demo';
import { createEquipmentExpense, getMonthlySeries, getShopExpense, getVehicleLedger, listFinanceActivity, listReceivables, listShopExpenses, updateEquipmentExpense } from './api';
import { financeDemo } from './demo';
import { EMPTY_EXPENSE, expenseFields } from './expenseRules';

// Demo mode runs the screens' own clients, so every sample answer must pass their descriptions.
const { get, write } = composeDemoApi([customersDemo, accountDemo, financeDemo, reportsDemo]);

describe('demo finance and accounts', () => {
  it('answers every finance read in the described form', async () => {
    expect((await listReceivables(get, 0)).items.length).toBeGreaterThan(0);
    expect((await listFinanceActivity(get, { period: 'ALL_TIME' })).items.length).toBeGreaterThan(0);
    const ledger = await getVehicleLedger(get, 'THIS_YEAR');
    expect(ledger.totals.vehicleCount).toBe(ledger.vehicles.length);
    expect((await getMonthlySeries(get, 2026)).months).toHaveLength(12);
  });

  it('saves an equipment expense from the form, lists it and edits it by version', async () => {
    const today = new Date().toISOString().slice(0, 10);
    const fields = expenseFields({ ...EMPTY_EXPENSE('EQUIPMENT', today), category: 'HAND_TOOLS', name: 'Tork anahtarı', method: 'CASH', amount: '2.500', vat: 2000 }, false);
    const made = await createEquipmentExpense(write, { ...(fields as Parameters<typeof createEquipmentExpense>[1]), clientRequestId: crypto.randomUUID() });
    expect((await listShopExpenses(get, { period: 'THIS_MONTH' })).items.map((i) => i.title)).toContain('Tork anahtarı');
    await updateEquipmentExpense(write, made.publicId, { ...(fields as Parameters<typeof createEquipmentExpense>[1]), amountCents: 300_000, expectedVersion: 1 });
    expect((await getShopExpense(get, made.publicId)).revisions).toHaveLength(1);
  });

  it('takes a collection over a customer’s open jobs and reverses it', async () => {
    const customer = (await get('/api/customers', { hasBalance: 'true' })) as { publicId: string }[];
    const id = customer[0]!.publicId;
    const before = await readAccountPage(get, id);
    const [job] = await readOpenJobs(get, id);
    const key = () => `dst-${crypto.randomUUID()}`;
    const made = await recordCollection(write, id, { clientRequestId: key(), amountCents: job!.remainingCents + 100, paymentMethod: 'CASH', receivedAt: new Date().toISOString(), allocations: [{ serviceRecordPublicId: job!.serviceRecordPublicId, amountCents: job!.remainingCents }] });
    expect(made.summary.unallocatedCreditCents).toBe(100);
    await expect(allocateCredit(write, id, made.collection.publicId, { clientRequestId: key(), allocations: [{ serviceRecordPublicId: job!.serviceRecordPublicId, amountCents: 1 }] })).rejects.toBeTruthy();
    const reversed = await reverseCollection(write, id, made.collection.publicId, { clientRequestId: key(), reason: 'Deneme' });
    expect(reversed.summary).toEqual(before.summary);
  });
});
