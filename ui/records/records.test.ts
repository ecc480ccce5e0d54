import { describe, expect, it, vi } from 'vitest';
import type { ApiGet } from '../foundation/api/request';
import { ApiProblemError } from '../foundation/api/problem';
import { listServices } from '../operations/services/api';
import { listCustomers } from './customers/api';
import { listVehicles } from './vehicles/api';

function recorder(answer: unknown) {
  const get = vi.fn(async () => answer) as unknown as ApiGet & ReturnType<typeof vi.fn>;
  return get;
}

describe('list reads check their parameters before sending', () => {
  it('cleans the search, drops an unknown sort and sends flags only when on', async () => {
    const get = recorder([]);
    await listCustomers(get, { search: '  Ay\u0007şe  ', includeVehicles: true, includeArchived: false, limit: 100, sortBy: 'secret', sortOrder: 'asc' });
    expect(get).toHaveBeenCalledWith('/api/customers', expect.objectContaining({ search: 'Ay şe', includeVehicles: 'true', includeArchived: undefined, limit: '100', customerType: undefined }));
    expect(get.mock.calls[0]![1]).not.toHaveProperty('sortBy');
  });

  it.each([
    ['a limit above the maximum', () => listVehicles(recorder([]), { limit: 101 })],
    ['a fractional limit', () => listCustomers(recorder([]), { limit: 1.5 })],
    ['a service offset beyond 5000', () => listServices(recorder({}), { offset: 5001 })],
    ['a customer id with a slash', () => listVehicles(recorder([]), { customerPublicId: '../x' })],
    ['an unknown status', () => listServices(recorder({}), { status: 'OPEN' as never })],
  ])('refuses %s without sending', async (_n, run) => {
    await expect(run()).rejects.toBeInstanceOf(ApiProblemError);
  });

  it('refuses a vehicle list whose item carries an unknown key', async () => {
    const vehicle = { publicId: 'v1', plateNumber: '34ABC123', brand: 'Renault', model: 'Clio', customer: null };
    expect(await listVehicles(recorder([vehicle]))).toHaveLength(1);
    const e = await listVehicles(recorder([{ ...vehicle, refreshToken: 'x' }])).catch((x: unknown) => x);
    expect((e as ApiProblemError).problem.kind).toBe('badResponse');
  });
});
