import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { ApiProblemError } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { newRequestId } from '../foundation/api/requestId';
import { listCustomers } from '../records/customers/api';
import { getDeletionPreview, getOpenWork, getVehicle, listMakes, listSeries, listVariants, listVehicles, type Vehicle } from '../records/vehicles/api';
import { createVehicleFields, deleteBodyOf, EMPTY_VEHICLE_FORM, updateVehicleFields } from '../records/vehicles/rules';
import { changePlate, createVehicle, deleteVehicle, reassignOwner, restoreVehicle, setVehicleVin, updateVehicle, type CreateVehicleBody } from '../records/vehicles/writes';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

const problemOf = (e: unknown) => (e as ApiProblemError).problem;

// The Vehicles screen's reads and writes, parsed by the screen's own descriptions.
describe('vehicles against the Workshop API service', () => {
  let service: RunningService;
  let token = '';
  let get: ApiGet;
  let write: ApiWrite;

  beforeAll(async () => {
    service = await startService(serviceBinary());
    token = await signInOwner(service);
    ({ get, write } = hostStandIn(service, token));
  }, 30_000);
  afterAll(async () => service?.stop());

  async function catalogPick(make: string, series: string) {
    const [m] = await listMakes(get, make);
    const [s] = await listSeries(get, m!.publicId, series);
    const variants = await listVariants(get, s!.publicId, '');
    return { make: { id: m!.publicId, name: m!.name }, series: { id: s!.publicId, name: s!.name }, variant: { id: variants[0]!.publicId, name: variants[0]!.name }, entry: variants[0]! };
  }

  it('serves a catalogue of the makes common in Türkiye with their series and versions', async () => {
    expect((await listMakes(get, '')).length).toBeGreaterThanOrEqual(40);
    const picked = await catalogPick('renault', 'clio');
    expect(picked.make.name).toBe('Renault');
    expect(picked.entry).toMatchObject({ makePublicId: picked.make.id, modelPublicId: picked.series.id, bodyTypeLabel: 'Hatchback' });
    // Typed on a Turkish keyboard, or without its mark: offered as what was probably meant.
    for (const typed of ['şkoda', 'skoda']) expect(await listMakes(get, typed)).toContainEqual(expect.objectContaining({ name: 'Škoda', matchKind: 'maybe' }));
  });

  it('lists by every sort the screen offers, and the seeded vehicles carry catalogue links', async () => {
    for (const sortBy of ['plate', 'brand', 'year', 'km', 'owner', 'vin']) {
      const rows = await listVehicles(get, { limit: 100, withLastService: true, sortBy, sortOrder: 'desc' });
      expect(rows.length).toBeGreaterThan(3);
    }
    const plates = (await listVehicles(get, { limit: 100, sortBy: 'plate', sortOrder: 'asc' })).map((v) => v.plateNumber);
    expect(plates).toEqual([...plates].sort());
    const clio = (await listVehicles(get, { search: '34ABC123', limit: 5 }))[0]!;
    expect(clio.makeCatalogPublicId).toBeTruthy();
    expect(clio.modelCatalogPublicId).toBeTruthy();
  });

  it('creates from the catalogue once per request id, refuses a taken plate, edits, sets the VIN and changes the plate', async () => {
    const owner = (await listCustomers(get, { limit: 1 }))[0]!;
    const picked = await catalogPick('fiat', 'egea');
    const values = { ...EMPTY_VEHICLE_FORM, plate: '34 tst 901', ...picked, year: '2022', km: '12.500', customer: { publicId: owner.publicId, name: owner.displayName }, fuel: 'DIZEL' };
    const body = { ...createVehicleFields(values), previousVehicleDecision: 'ASK', clientRequestId: newRequestId('vehicleCreate') } as CreateVehicleBody;
    const created = await createVehicle(write, body);
    expect(await createVehicle(write, body)).toEqual(created);
    expect(created).toMatchObject({ plateNumber: '34TST901', brand: 'Fiat', model: 'Egea', variantName: picked.variant.name, currentKm: 12_500, year: 2022 });

    const taken = await createVehicle(write, { ...body, clientRequestId: newRequestId('vehicleCreate') }).catch(problemOf);
    expect(taken).toMatchObject({ status: 409, detail: 'Bu plaka bu dükkanda zaten kayıtlı.' });

    const stored = { makeCatalogPublicId: created.makeCatalogPublicId ?? null, modelCatalogPublicId: created.modelCatalogPublicId ?? null, variantCatalogPublicId: created.variantCatalogPublicId ?? null, year: 2022, drivetrain: created.drivetrain ?? null, catalogFuelLabel: created.catalogFuelLabel ?? null };
    const edited = await updateVehicle(write, created.publicId, updateVehicleFields({ ...values, series: { id: null, name: 'Egea Cross Özel' }, variant: null, note: 'Gri' }, stored));
    expect(edited).toMatchObject({ model: 'Egea Cross Özel', modelCatalogPublicId: null, note: 'Gri', year: 2022 });
    expect((await setVehicleVin(write, created.publicId, 'ZFA35600006A12345')).vinNormalized).toBe('ZFA35600006A12345');
    const dupVin = await createVehicle(write, { ...body, plateNumber: '34TST902', vin: 'ZFA35600006A12345', clientRequestId: newRequestId('vehicleCreate') }).catch(problemOf);
    expect(dupVin).toMatchObject({ code: 'VEHICLE_VIN_ALREADY_IN_USE' });

    const moved = await changePlate(write, created.publicId, '34TST903', 'OFFICIAL_REPLACEMENT');
    expect(moved.plateNumber).toBe('34TST903');
    expect(await changePlate(write, created.publicId, '34TST903', null).catch(problemOf)).toMatchObject({ code: 'VEHICLE_PLATE_UNCHANGED' });
  });

  it('reads the open work before an owner change, and a deleted plate comes back with its history', async () => {
    const vehicles = await listVehicles(get, { limit: 100 });
    const v: Vehicle = vehicles.find((x) => x.customer !== null)!;
    const work = await getOpenWork(get, v.publicId);
    expect(work.serviceTotalCount).toBeGreaterThanOrEqual(work.services.length);
    const other = (await listCustomers(get, { limit: 100 })).find((c) => c.publicId !== v.customer!.publicId)!;
    expect((await reassignOwner(write, v.publicId, other.publicId, 'OWNERSHIP_CHANGE')).customer?.publicId).toBe(other.publicId);

    const preview = await getDeletionPreview(get, v.publicId);
    expect(preview.vehicle.plateNumber).toBe(v.plateNumber);
    const stale = await deleteVehicle(write, v.publicId, { ...deleteBodyOf(preview), expectedDeletionMode: preview.deletionMode === 'ARCHIVE' ? 'PERMANENT' : 'ARCHIVE' }).catch(problemOf);
    expect(stale).toMatchObject({ code: 'VEHICLE_DELETION_PREVIEW_STALE' });
    const done = await deleteVehicle(write, v.publicId, deleteBodyOf(preview));
    expect(done).toMatchObject({ vehiclePublicId: v.publicId, deletionMode: preview.deletionMode });
    expect((await listVehicles(get, { search: v.plateNumber, limit: 5 })).some((x) => x.publicId === v.publicId)).toBe(false);

    const again = { plateNumber: v.plateNumber, makeCatalogPublicId: v.makeCatalogPublicId ?? (await listMakes(get, 'ford'))[0]!.publicId, model: 'Yeni', currentKm: 5, customerPublicId: other.publicId, previousVehicleDecision: 'ASK', clientRequestId: newRequestId('vehicleCreate') };
    const asked = await service.call('POST', '/api/vehicles', again, token);
    expect(asked.status).toBe(409);
    expect(asked.json).toMatchObject({ code: 'VEHICLE_PREVIOUSLY_REGISTERED', previousVehicle: { vehiclePublicId: v.publicId, plateNumber: v.plateNumber } });
    const back = await restoreVehicle(write, v.publicId);
    expect(back).toMatchObject({ publicId: v.publicId, archivedAt: null });
    expect((await getVehicle(get, v.publicId)).plateNumber).toBe(v.plateNumber);
  });
});
