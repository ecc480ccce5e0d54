import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { isRecord } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { createPartSearch, getServiceAmountsDraft, getServiceRecord, saveServiceAmounts } from '../operations/service-amounts/api';
import { editModeOf } from '../operations/service-amounts/blockers';
import { newLine } from '../operations/service-amounts/editableLine';
import { valuesFromRecord } from '../operations/service-amounts/formValues';
import { buildSaveBody } from '../operations/service-amounts/saveBody';
import { completeService, createPaymentRow, deletePaymentRow, getServiceDraft, getServicePayments, updatePaymentRow } from '../operations/service-payments/api';
import { completionPlan } from '../operations/service-payments/completionPlan';
import { isPartJob, serviceListSchema, type Service } from '../operations/services/api';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The amounts editor, payments and completion run their own client operations against the
// service, through a stand-in that does what the host does on the way.
const binary = serviceBinary();

describe('amounts, payments and completion against the Workshop API service', () => {
  let service: RunningService;
  let token = '';
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(binary);
    token = await signInOwner(service);
    ({ get, write } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  async function openServices(): Promise<Service[]> {
    const list = serviceListSchema.parse(await get('/api/service-records', { status: 'IN_PROGRESS', limit: '100', includeKinds: 'PART_JOB' }));
    return Promise.all(list.items.map((s) => getServiceRecord(get, s.publicId)));
  }

  it('reads the line VAT rule and searches parts in the described form', async () => {
    const rule = await get('/api/commercial-lines/vat-rule');
    expect(isRecord(rule) && typeof rule.cardVatRuleEnabled === 'boolean').toBe(true);
    const search = createPartSearch(get);
    for (const withVat of [false, true]) {
      const page = await search({ q: 'a', withVat });
      expect(Array.isArray(page.items)).toBe(true);
    }
  });

  it('saves the amounts of a service, refuses a stale stamp, and then the service reads back as saved', async () => {
    const services = await openServices();
    // An open service nobody has paid yet: its lines may be replaced wholesale from here.
    const record = services.find((s) => s.commercialEditLock === 'full' && s.canEdit && s.items.length > 0)!;
    expect(record).toBeDefined();
    const draft = await getServiceAmountsDraft(get, record.publicId);
    expect(draft.updatedAt).toBe(record.updatedAt);
    const line = { ...newLine('OPERATION'), title: 'Rot balans', unitAmount: '850,50', unitCost: '100' };
    const form = { lines: [line], labor: '250', discount: '50', vatEnabled: !record.vatEnabled };
    const ctx = { mode: 'full' as const, expectedUpdatedAt: record.updatedAt, stored: valuesFromRecord(record), storedVatEnabled: record.vatEnabled, carried: draft.carried };
    const saved = await saveServiceAmounts(write, record.publicId, buildSaveBody(form, { ...ctx, clientRequestId: `dse-${crypto.randomUUID()}` }));
    expect(saved.publicId).toBe(record.publicId);

    const stale = saveServiceAmounts(write, record.publicId, buildSaveBody(form, { ...ctx, clientRequestId: `dse-${crypto.randomUUID()}` }));
    await expect(stale).rejects.toMatchObject({ problem: { status: 409 } });

    const after = await getServiceRecord(get, record.publicId);
    expect(after).toMatchObject({ laborChargeCents: 25_000, laborDiscountCents: 5_000, vatEnabled: !record.vatEnabled, updatedAt: saved.updatedAt });
    expect(after.items.map((l) => [l.title, l.lineKind, l.unitAmountCents, l.operationUnitCostCents])).toEqual([['Rot balans', 'OPERATION', 85_050, 10_000]]);
    // What was saved here comes back as something the desktop can edit again.
    expect(editModeOf(after)).toBe('full');
    expect(valuesFromRecord(after).lines[0]).toMatchObject({ title: 'Rot balans', unitAmount: '850,50', unitCost: '100' });
  });

  it('adds a payment once per request id, edits and deletes it with the current stamps', async () => {
    const services = await openServices();
    const record = services.find((s) => (s.finalTotalCents ?? s.totalPriceCents ?? 0) > 1_000)!;
    const before = await getServicePayments(get, record.publicId);
    const body = { amountCents: 1_000, paymentMethod: 'CASH' as const, clientRequestId: crypto.randomUUID(), expectedUpdatedAt: before.updatedAt };
    const first = await createPaymentRow(write, record.publicId, body);
    expect(first.paidAmountCents).toBe(before.paidAmountCents + 1_000);
    const again = await createPaymentRow(write, record.publicId, body);
    expect(again.paidAmountCents).toBe(first.paidAmountCents);

    const state = await getServicePayments(get, record.publicId);
    expect(state.paymentRows).toHaveLength(before.paymentRows.length + 1);
    const row = state.paymentRows.find((r) => !before.paymentRows.some((b) => b.publicId === r.publicId))!;
    const edited = await updatePaymentRow(write, record.publicId, row.publicId, { amountCents: 1_500, note: 'Kasadan', expectedUpdatedAt: state.updatedAt });
    expect(edited.paidAmountCents).toBe(before.paidAmountCents + 1_500);

    await expect(deletePaymentRow(write, record.publicId, row.publicId, state.updatedAt)).rejects.toMatchObject({ problem: { status: 409 } });
    const current = await getServicePayments(get, record.publicId);
    const removed = await deletePaymentRow(write, record.publicId, row.publicId, current.updatedAt);
    expect(removed.paidAmountCents).toBe(before.paidAmountCents);
  });

  it('refuses to complete a vehicle service without an exit photo', async () => {
    const candidates = (await openServices()).filter((s) => !isPartJob(s) && s.vehicle?.customer && !s.attachments.some((a) => a.kind === 'AFTER_SERVICE'));
    const planned = await Promise.all(candidates.map(async (s) => ({ record: s, plan: completionPlan(s, await getServiceDraft(get, s.publicId)) })));
    // Only a service ready in every other way shows that the missing photo is what is refused.
    const ready = planned.find((p) => p.plan.ok);
    expect(ready, 'a seeded open service complete but for its exit photo').toBeDefined();
    const { record, plan } = ready!;
    if (!plan.ok) throw new Error('unreachable');
    const body = { items: plan.items, laborChargeCents: plan.laborChargeCents, laborDiscountCents: plan.laborDiscountCents, serviceCategory: 'Periyodik Bakım', completionClientRequestId: crypto.randomUUID(), expectedUpdatedAt: plan.expectedUpdatedAt };
    await expect(completeService(write, record.publicId, body)).rejects.toMatchObject({
      problem: { status: 422, code: 'SERVICE_COMPLETION_REQUIREMENTS_MISSING', detail: 'En az bir servis sonrası fotoğraf zorunludur.' },
    });
    expect((await getServiceRecord(get, record.publicId)).status).toBe('IN_PROGRESS');
  });
});
