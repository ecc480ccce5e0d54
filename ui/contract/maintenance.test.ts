import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { problemOf } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { istanbulDay } from '../foundation/format/dates';
import {
  buildCloseRequest,
  buildContactRequest,
  buildCreateRequest,
  changeDueDay,
  closeMaintenancePeriod,
  createMaintenancePeriod,
  getMaintenancePeriod,
  listMaintenancePeriods,
  logContact,
} from '../records/maintenance/api';
import { addMonths, dueGroup } from '../records/maintenance/rules';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// Every maintenance route through the screen's own client operations, their answers held to the
// strict descriptions.
const binary = serviceBinary();

describe('maintenance periods against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(binary);
    ({ get, write } = hostStandIn(service, await signInOwner(service)));
  }, 30_000);

  afterAll(async () => service?.stop());

  const codeOf = async (p: Promise<unknown>) => {
    try {
      await p;
      return 'none';
    } catch (e) {
      return problemOf(e).code ?? String(problemOf(e).status);
    }
  };

  it('lists the sample periods with the service due states, late first', async () => {
    const active = await listMaintenancePeriods(get, 'active');
    expect(active.map(dueGroup)).toEqual(['late', 'soon', 'planned']);
    expect(await listMaintenancePeriods(get, 'history')).toEqual([]);
    expect(await listMaintenancePeriods(get, 'all')).toHaveLength(3);
    const one = await getMaintenancePeriod(get, active[0]!.publicId);
    expect(one.contacts).toEqual([]);
  });

  it('logs a contact once per request, changes the due day and closes with the next period', async () => {
    const [period] = await listMaintenancePeriods(get, 'active');
    const id = period!.publicId;
    const contact = buildContactRequest('whatsapp', 'will_come');
    await logContact(write, id, contact);
    const after = await logContact(write, id, contact);
    expect(after.contacts?.map((c) => c.outcome)).toEqual(['will_come']);

    const today = istanbulDay(new Date());
    const moved = await changeDueDay(write, id, today);
    expect(moved.derived).toMatchObject({ daysUntil: 0, urgency: 'approaching' });

    const next = addMonths(today, 12);
    const closed = await closeMaintenancePeriod(write, id, buildCloseRequest('replaced', next));
    expect(closed.period.status).toBe('replaced');
    expect(closed.nextPeriod).toMatchObject({ nextMaintenanceDate: next, status: 'active' });
    expect(await codeOf(changeDueDay(write, id, next))).toBe('MAINTENANCE_CLOSED');
    expect(await codeOf(logContact(write, id, buildContactRequest('call', 'later')))).toBe('MAINTENANCE_CLOSED');

    const plain = await closeMaintenancePeriod(write, closed.nextPeriod!.publicId, buildCloseRequest('canceled', null));
    expect(plain.nextPeriod).toBeNull();
    const created = await createMaintenancePeriod(write, buildCreateRequest(period!.vehicle.publicId, next));
    expect(created.vehicle.publicId).toBe(period!.vehicle.publicId);
    expect(await codeOf(createMaintenancePeriod(write, buildCreateRequest(period!.vehicle.publicId, next)))).toBe('MAINTENANCE_ACTIVE_EXISTS');
    expect((await listMaintenancePeriods(get, 'history')).map((p) => p.status)).toEqual(['canceled', 'replaced']);
  });
});
