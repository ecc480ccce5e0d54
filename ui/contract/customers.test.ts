import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newRequestId } from '../foundation/api/requestId';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { getCustomer, getReceivablesSummary, listCustomers, listCustomerUnpaid, listCustomerVehicles } from '../records/customers/api';
import { readAllUnpaid } from '../records/customers/queries';
import { customerBodyFields, EMPTY_CUSTOMER_FORM } from '../records/customers/rules';
import { archiveCustomer, createCustomer, restoreCustomer, updateCustomer, type CreateCustomerBody, type UpdateCustomerBody } from '../records/customers/writes';
import { listVehicles } from '../records/vehicles/api';
import { checkTokenAnswer } from '../foundation/session/token';
import { FIXED_OTP, hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The Customers screen's reads and writes, parsed by the screen's own descriptions.
describe('customers against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(serviceBinary());
    ({ get, write } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);
  afterAll(async () => service?.stop());

  it('lists with vehicles and figures, sorted by each server sort, and the pending total', async () => {
    const active = await listCustomers(get, { includeVehicles: true, includeAccount: true, limit: 100 });
    expect(active.length).toBeGreaterThan(3);
    expect(active.some((c) => (c.vehicles ?? []).length > 0)).toBe(true);
    const byCount = await listCustomers(get, { limit: 100, sortBy: 'vehicleCount', sortOrder: 'desc' });
    const counts = byCount.map((c) => c.activeVehicleCount ?? 0);
    expect(counts).toEqual([...counts].sort((a, b) => b - a));
    const byName = await listCustomers(get, { limit: 100, sortBy: 'displayName', sortOrder: 'desc' });
    expect(byName[0]!.displayName.localeCompare(byName[byName.length - 1]!.displayName, 'tr')).toBeGreaterThan(0);
    const byPhone = await listCustomers(get, { limit: 100, sortBy: 'phone', sortOrder: 'asc' });
    const phones = byPhone.map((c) => c.phone ?? '').filter(Boolean);
    expect(phones).toEqual([...phones].sort());
    const summary = await getReceivablesSummary(get);
    const owing = await listCustomers(get, { limit: 100, hasBalance: true });
    expect(summary.customerCount).toBe(owing.length);
    expect(owing.every((c) => (c.pendingPaymentCents ?? 0) > 0)).toBe(true);
  });

  it('reads each owing customer’s unpaid services as the account summary does, adding up to what they owe', async () => {
    const owing = await listCustomers(get, { limit: 100, hasBalance: true });
    expect(owing.length).toBeGreaterThan(0);
    for (const c of owing) {
      const { remaining, total } = await readAllUnpaid((offset) => listCustomerUnpaid(get, c.publicId, offset));
      expect(total).toBe(remaining.length);
      expect(remaining.reduce((a, b) => a + b, 0)).toBe(c.pendingPaymentCents);
    }
  });

  it('finds a customer by the national form of the phone and reads one customer and their vehicles', async () => {
    const [first] = await listCustomers(get, { search: '0532 111 22 33', limit: 20 });
    expect(first?.phone).toBe('+905321112233');
    const one = await getCustomer(get, first!.publicId);
    expect(one.publicId).toBe(first!.publicId);
    const vehicles = await listCustomerVehicles(get, first!.publicId);
    expect(vehicles.length).toBeGreaterThan(0);
    expect(vehicles[0]!.customer?.publicId).toBe(first!.publicId);
  });

  it('creates once per request id, edits, archives with the vehicles and restores them', async () => {
    const values = { ...EMPTY_CUSTOMER_FORM, firstName: 'Selin', lastName: 'Arslan', phone: '0544 321 65 87', note: 'Akşam arayın' };
    const body = { ...customerBodyFields(values, 'create'), clientRequestId: newRequestId('customerCreate') } as CreateCustomerBody;
    const created = await createCustomer(write, body);
    expect(await createCustomer(write, body)).toEqual(created);
    expect(created).toMatchObject({ displayName: 'Selin Arslan', phone: '+905443216587', note: 'Akşam arayın' });

    const corporate = customerBodyFields({ ...values, kind: 'CORPORATE', institutionName: 'Arslan Nakliyat', taxId: '1234567890', note: '' }, 'update') as UpdateCustomerBody;
    const edited = await updateCustomer(write, created.publicId, corporate);
    expect(edited).toMatchObject({ customerType: 'CORPORATE', displayName: 'Arslan Nakliyat', fullName: null, taxIdentityNumber: '1234567890', note: null });

    const owner = (await listCustomers(get, { includeVehicles: true, limit: 100 })).find((c) => (c.vehicles ?? []).length > 0)!;
    const plates = owner.vehicles!.map((v) => v.plateNumber);
    await archiveCustomer(write, owner.publicId);
    const archive = await listCustomers(get, { includeArchived: true, limit: 100 });
    expect(archive.map((c) => c.publicId)).toContain(owner.publicId);
    expect(archive.every((c) => c.isArchived)).toBe(true);
    const live = await listVehicles(get, { limit: 100 });
    expect(live.some((v) => plates.includes(v.plateNumber))).toBe(false);
    const again = await archiveCustomer(write, owner.publicId).catch((e: { problem: { status: number } }) => e.problem.status);
    expect(again).toBe(404);
    await restoreCustomer(write, owner.publicId);
    expect((await listCustomerVehicles(get, owner.publicId)).map((v) => v.plateNumber).sort()).toEqual([...plates].sort());
  });

  it('refuses a corporate customer with a wrong tax id check digit and an edit of another shop’s customer', async () => {
    const bad = await service.call(
      'POST',
      '/api/customers',
      { customerType: 'CORPORATE', institutionName: 'X A.Ş.', taxIdentityNumber: '1234567891', phone: '+905320000000', clientRequestId: newRequestId('customerCreate') },
      await signInOwner(service),
    );
    expect(bad.status).toBe(400);
    const theirs = hostStandIn(service, await secondOwnerToken(service));
    const mine = (await listCustomers(get, { limit: 1 }))[0]!;
    const refused = await updateCustomer(theirs.write, mine.publicId, { customerType: 'INDIVIDUAL', fullName: 'Başkası', phone: '+905320000000', note: '' }).catch(
      (e: { problem: { status: number } }) => e.problem.status,
    );
    expect(refused).toBe(404);
  });
});

async function secondOwnerToken(service: RunningService): Promise<string> {
  const phone = '+905320002201';
  await service.call('POST', '/api/auth/desktop/otp/request', { phone });
  const verified = await service.call('POST', '/api/auth/desktop/otp/verify', { code: FIXED_OTP, phone });
  const { refreshToken: _r, ...forPage } = verified.json as Record<string, unknown>;
  return checkTokenAnswer(forPage).accessToken;
}
