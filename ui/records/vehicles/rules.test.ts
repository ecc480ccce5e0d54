import { describe, expect, it } from 'vitest';
import { newRequestId } from '../../foundation/api/requestId';
import {
  ALL_REQUIRED,
  bodyTypeFromCatalog,
  catalogIdentity,
  createVehicleFields,
  deleteBodyOf,
  EMPTY_VEHICLE_FORM,
  foreignPlateHint,
  nextVehicleSort,
  normalizePlate,
  normalizeVin,
  parseKm,
  splitPreviewServices,
  typingKm,
  typingPlate,
  updateVehicleFields,
  validateVehicleCreate,
  validateVehicleEdit,
  vinError,
  type VehicleFormValues,
} from './rules';
import { createVehicleBodySchema, deleteVehicleBodySchema, updateVehicleBodySchema } from './writes';

const NOW = new Date('2026-06-01T10:00:00Z');

describe('plates', () => {
  it.each([
    ['34abc123', '34ABC123'],
    ['34 ABC 123', '34ABC123'],
    ['34-abc-123', '34ABC123'],
    [' 06 kl 4521 ', '06KL4521'],
    ['34 ib 1', '34IB1'],
    ['3ABC12', null],
    ['34ABCD1', null],
    ['34 ÇAB 12', null],
    ['34ABC123456', null],
  ])('%s → %s', (typed, plate) => {
    expect(normalizePlate(typed)).toBe(plate);
  });

  it.each([
    ['3', '3'],
    ['34', '34'],
    ['34 ', '34 '],
    ['34a', '34 A'],
    ['34abc1', '34 ABC 1'],
    ['34 abc  123', '34 ABC 123'],
    ['  ab  12', 'AB 12'],
  ])('typing %j shows %j', (typed, shown) => {
    expect(typingPlate(typed)).toBe(shown);
  });

  it('hints at foreign plates only when the text cannot start a Turkish one', () => {
    expect(foreignPlateHint('B AB 1234')).toBe(true);
    expect(foreignPlateHint('34 ABCD')).toBe(false);
  });
});

describe('VIN, kilometres and year', () => {
  it('normalises the VIN and reports its faults', () => {
    expect(normalizeVin('wvw zzz-1k.z_ab ı İ')).toBe('WVWZZZ1KZABII');
    expect(vinError('  ')).toBe('Şasi numarası gerekli.');
    expect(vinError('A'.repeat(33))).toBe('Şasi numarası en fazla 32 karakter olabilir.');
    expect(vinError('ABÇ1')).toBe('Şasi numarası yalnızca harf ve rakam içerebilir.');
  });

  it.each([
    ['2.000.000', 2_000_000],
    ['2000000', 2_000_000],
    ['2.000.001', null],
    ['86.420', 86_420],
    ['0', null],
    ['12.34', null],
    ['12345678', null],
  ])('km %s → %s', (typed, km) => {
    expect(parseKm(typed)).toBe(km);
  });

  it('groups kilometres while typing', () => {
    expect(typingKm('0086420a')).toBe('86.420');
    expect(typingKm('1234567890')).toBe('123.456.789');
  });
});

const form = (over: Partial<VehicleFormValues> = {}): VehicleFormValues => ({
  ...EMPTY_VEHICLE_FORM,
  plate: '34 abc 123',
  make: { id: 'mk_renault', name: 'Renault' },
  series: { id: 'sr_clio', name: 'Clio' },
  variant: { id: 'vr_clio5', name: '1.0 TCe' },
  year: '2021',
  km: '86.420',
  customer: { publicId: 'cus_1', name: 'Ayşe' },
  fuel: 'BENZIN',
  transmission: 'Manuel',
  bodyType: 'Hatchback',
  ...over,
});

describe('vehicle form', () => {
  it('asks for every required field, and for fewer when the shop requires fewer', () => {
    expect(validateVehicleCreate(EMPTY_VEHICLE_FORM, ALL_REQUIRED, NOW)).toEqual({
      plate: 'Geçerli bir plaka girin.',
      make: 'Marka seçin.',
      series: 'Seri seçin.',
      variant: 'Model seçin.',
      year: 'Yıl seçin.',
      km: 'Kilometre 1 veya daha büyük bir tam sayı olmalıdır.',
      customer: 'Müşteri seçin.',
      fuel: 'Yakıt tipi seçin.',
      transmission: 'Şanzıman seçin.',
      bodyType: 'Kasa tipi seçin.',
    });
    const none = { bodyType: false, fuel: false, transmission: false, variant: false, year: false };
    expect(validateVehicleCreate(form({ variant: null, year: '', fuel: '', transmission: '', bodyType: '' }), none, NOW)).toEqual({});
    expect(validateVehicleCreate(form({ year: '1947' }), ALL_REQUIRED, NOW)).toEqual({ year: 'Araç yılı 1948 ile 2027 arasında olmalıdır.' });
    expect(validateVehicleCreate(form({ year: '2027' }), ALL_REQUIRED, NOW)).toEqual({});
  });

  it('checks on edit only what changed, and refuses clearing a VIN the vehicle had', () => {
    const stored = { year: 1940, vin: 'VF1AB000123456789' };
    expect(validateVehicleEdit(form({ year: '1940', vin: 'vf1ab000123456789' }), stored, NOW)).toEqual({});
    expect(validateVehicleEdit(form({ year: '1940', vin: '' }), stored, NOW)).toEqual({ vin: 'Şasi numarası boş bırakılamaz.' });
    expect(validateVehicleEdit(form({ year: '1941', vin: 'VF1' }), stored, NOW)).toEqual({ year: 'Araç yılı 1948 ile 2027 arasında olmalıdır.' });
  });

  it.each([
    ['catalogue all the way', {}, { makeCatalogPublicId: 'mk_renault', modelCatalogPublicId: 'sr_clio', variantCatalogPublicId: 'vr_clio5' }],
    ['a typed model under a catalogue series', { variant: { id: null, name: ' 1.3 özel ' } }, { makeCatalogPublicId: 'mk_renault', modelCatalogPublicId: 'sr_clio', customVariantName: '1.3 özel' }],
    ['a free series with a catalogue model', { series: { id: null, name: 'Clio Sport' } }, { makeCatalogPublicId: 'mk_renault', model: 'Clio Sport', customVariantName: '1.0 TCe' }],
    ['a free series without a model', { series: { id: null, name: 'Clio Sport' }, variant: null }, { makeCatalogPublicId: 'mk_renault', model: 'Clio Sport' }],
  ])('names %s', (_n, over, expected) => {
    expect(catalogIdentity(form(over as Partial<VehicleFormValues>))).toEqual(expected);
  });

  it('builds create and update bodies that pass their descriptions', () => {
    const create = { ...createVehicleFields(form({ vin: 'vf1-ab0', note: ' ' })), previousVehicleDecision: 'ASK', clientRequestId: newRequestId('vehicleCreate') };
    expect(create).toMatchObject({ plateNumber: '34ABC123', currentKm: 86_420, year: 2021, vin: 'VF1AB0', customerPublicId: 'cus_1' });
    expect(create).not.toHaveProperty('note');
    expect(createVehicleBodySchema.safeParse(create).success).toBe(true);
    expect(createVehicleBodySchema.safeParse({ ...create, model: 'x' }).success).toBe(false);

    const stored = { makeCatalogPublicId: 'mk_renault', modelCatalogPublicId: 'sr_clio', variantCatalogPublicId: 'vr_clio5', year: 2021, drivetrain: 'FWD', catalogFuelLabel: 'Benzin' };
    const same = updateVehicleFields(form(), stored);
    expect(same).not.toHaveProperty('year');
    expect(same).toMatchObject({ drivetrain: 'FWD', catalogFuelLabel: 'Benzin', note: '' });
    expect(updateVehicleBodySchema.safeParse(same).success).toBe(true);
    const moved = updateVehicleFields(form({ variant: { id: null, name: 'özel' }, year: '' }), stored);
    expect(moved).toMatchObject({ year: null, drivetrain: null, catalogFuelLabel: null, customVariantName: 'özel' });
  });

  it('maps catalogue body labels to the stored body types', () => {
    expect(bodyTypeFromCatalog('Coupé')).toBe('Coupe');
    expect(bodyTypeFromCatalog('Panelvan')).toBe('Other');
    expect(bodyTypeFromCatalog('Arazi / SUV')).toBe('SUV');
    expect(bodyTypeFromCatalog('Limousine')).toBeNull();
  });
});

describe('table and deletion', () => {
  it('cycles the plate sort between directions and other columns back to plate', () => {
    expect(nextVehicleSort({ column: 'plate', dir: 'desc' }, 'plate')).toEqual({ column: 'plate', dir: 'asc' });
    expect(nextVehicleSort({ column: 'km', dir: 'desc' }, 'km')).toEqual({ column: 'plate', dir: 'asc' });
    expect(nextVehicleSort({ column: 'plate', dir: 'asc' }, 'owner')).toEqual({ column: 'owner', dir: 'asc' });
  });

  it('sends back exactly what the preview showed', () => {
    const services = [
      { publicId: 's1', title: 'Bakım', status: 'IN_PROGRESS', totalPriceCents: 100, paidAmountCents: 50, partiallyPaid: true, updatedAt: '2026-01-01T10:00:00.000Z' },
      { publicId: 's2', title: null, status: 'CANCELLED', totalPriceCents: null, paidAmountCents: 0, partiallyPaid: false, updatedAt: '2026-01-02T10:00:00.000Z' },
    ];
    expect(splitPreviewServices('ARCHIVE', services)).toEqual({ removed: [services[0]], kept: [services[1]] });
    const body = deleteBodyOf({ deletionMode: 'ARCHIVE', services, quotes: [{ publicId: 'q1', updatedAt: '2026-01-03T10:00:00.000Z' }] });
    expect(body).toEqual({
      expectedServices: [
        { publicId: 's1', updatedAt: '2026-01-01T10:00:00.000Z', paidAmountCents: 50 },
        { publicId: 's2', updatedAt: '2026-01-02T10:00:00.000Z', paidAmountCents: 0 },
      ],
      expectedQuotes: [{ publicId: 'q1', updatedAt: '2026-01-03T10:00:00.000Z' }],
      expectedDeletionMode: 'ARCHIVE',
    });
    expect(deleteVehicleBodySchema.safeParse(body).success).toBe(true);
  });
});
