import { describe, expect, it, vi } from 'vitest';
import type { Membership } from '../../foundation/api/me';
import { ApiProblemError } from '../../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../../foundation/api/request';
import { serviceAccess, type ServiceAccess } from './access';
import { getService, isPartJob, listServices, serviceListSchema, serviceSchema, type Service } from './api';
import { DEMO_SERVICE_RECORDS, demoServiceRecord } from './demo';
import {
  countParams,
  DEFAULT_SORT,
  effectiveSort,
  listColumns,
  listParams,
  listTotals,
  nextOffset,
  nextSort,
  sortRows,
  toRow,
  type Column,
  type ListRow,
  type Sort,
} from './listModel';
import { saveNotes } from './mutations';
import { panelActions, toPanelRecord } from './panelModel';
import { cancelReasons, cancelReasonText, checkDetails, parseKm, prefillType } from './validators';
import { buildStartRequest, cancelService, deleteService, sendStartRequest, setServiceNote } from './writes';

const base = demoServiceRecord('demo-srv-1')!;
const svc = (patch: Partial<Service>): Service => ({ ...base, ...patch });

async function problemOf(p: Promise<unknown>) {
  const e = await p.then(() => null, (x: unknown) => x);
  expect(e).toBeInstanceOf(ApiProblemError);
  return (e as ApiProblemError).problem;
}

describe('service record description', () => {
  it('accepts every sample record, so demo mode draws what a real answer would', () => {
    for (const s of DEMO_SERVICE_RECORDS) expect(serviceSchema.safeParse(s).success).toBe(true);
    expect(new Set(DEMO_SERVICE_RECORDS.map((s) => s.status))).toEqual(new Set(['IN_PROGRESS', 'COMPLETED', 'CANCELLED']));
  });

  it.each([
    ['an unknown key', { surprise: 1 }],
    ['an unknown status', { status: 'OPEN' }],
    ['an unknown edit lock', { commercialEditLock: 'partial' }],
    ['a missing required key', { serviceNumber: undefined }],
    ['a line with an unknown key', { items: [{ ...base.items[0]!, extra: true }] }],
    ['a text amount', { totalPriceCents: '420000' }],
  ])('refuses %s', (_n, patch) => {
    expect(serviceSchema.safeParse({ ...base, ...patch }).success).toBe(false);
  });

  it.each([
    ['PART_JOB', 'v1', true],
    ['VEHICLE_SERVICE', null, false],
    [undefined, null, true],
    [undefined, 'v1', false],
  ] as const)('kind %s with vehicle %s is a part job: %s', (recordKind, vehicleId, expected) => {
    expect(isPartJob({ recordKind, vehicleId })).toBe(expected);
  });

  it('reads a bare part job again with its kinds, and refuses an answer for another record', async () => {
    const bare = { ...base, recordKind: undefined, vehicleId: null, vehicle: null };
    delete (bare as Partial<Service>).recordKind;
    const get = vi.fn<ApiGet>(async (_p, q) => (q?.includeKinds ? { ...bare, recordKind: 'PART_JOB', partType: 'Turbo' } : bare));
    expect((await getService(get, 'demo-srv-1')).partType).toBe('Turbo');
    expect(get.mock.calls.map((c) => c[1])).toEqual([{ withLineVat: 'true' }, { withLineVat: 'true', includeKinds: 'PART_JOB' }]);
    expect((await problemOf(getService(async () => base, 'demo-srv-2'))).kind).toBe('badResponse');
  });
});

describe('list query', () => {
  const filter = { tab: 'all' as const, search: '  34 abc ', customerPublicId: null, partJobs: false };

  it.each([
    ['all tabs include cancelled', { ...filter }, DEFAULT_SORT, { search: '34 abc', includeCancelled: true, limit: 100, sortBy: 'date', sortOrder: 'desc' }],
    ['open maps to in progress', { ...filter, tab: 'open' as const, search: '' }, DEFAULT_SORT, { status: 'IN_PROGRESS', limit: 100, sortBy: 'date', sortOrder: 'desc' }],
    ['part jobs and customer', { ...filter, tab: 'cancelled' as const, search: '', customerPublicId: 'c1', partJobs: true }, { column: 'plate', dir: 'asc' } as Sort, { status: 'CANCELLED', customerPublicId: 'c1', includePartJobs: true, limit: 100, sortBy: 'plate', sortOrder: 'asc' }],
    ['a client column asks for date order', { ...filter, search: '' }, { column: 'total', dir: 'asc' } as Sort, { includeCancelled: true, limit: 100, sortBy: 'date', sortOrder: 'desc' }],
  ])('%s', (_n, f, sort, expected) => {
    expect(listParams(f, sort)).toEqual(expected);
  });

  it('counts a tab with one row and the same filter', () => {
    expect(countParams({ search: 'x', customerPublicId: 'c1', partJobs: true }, 'COMPLETED')).toEqual({
      search: 'x',
      status: 'COMPLETED',
      customerPublicId: 'c1',
      includePartJobs: true,
      limit: 1,
    });
  });

  it('sends the list read as query pairs and refuses an offset past the cap', async () => {
    const get = vi.fn<ApiGet>(async () => ({ items: [], pagination: { limit: 100, offset: 0, total: 0 } }));
    await listServices(get, { ...listParams({ ...filter, partJobs: true }, DEFAULT_SORT), offset: 5_000 });
    expect(get).toHaveBeenCalledWith('/api/service-records', expect.objectContaining({ includeKinds: 'PART_JOB', includeCancelled: 'true', offset: '5000', limit: '100' }));
    expect((await problemOf(listServices(get, { offset: 5_001 }))).message).toBe('İstek geçersiz.');
  });

  const pages = (sizes: number[], total: number) => sizes.map((n) => ({ items: Array(n).fill(0), pagination: { total } }));
  it.each([
    ['10,000 services stop after the page at offset 5,000', pages(Array(51).fill(100), 10_000), undefined, 5_100],
    ['the page at offset 5,000 may still be asked for', pages(Array(50).fill(100), 10_000), 5_000, 5_000],
    ['5,001 services all load', pages([...Array(50).fill(100), 1], 5_001), undefined, 5_001],
    ['an empty page ends the paging', pages([100, 0], 500), undefined, 100],
    ['more remain', pages([100], 250), 100, 100],
  ])('%s', (_n, loaded, expected, rows) => {
    expect(nextOffset(loaded)).toBe(expected);
    expect(loaded.reduce((n, p) => n + p.items.length, 0)).toBe(rows);
  });
});

describe('list rows and sorting', () => {
  it('derives a cancelled row without money and a part job with its part type and sender', () => {
    const cancelled = toRow(svc({ status: 'CANCELLED', paymentStatus: 'PAID', costsVisible: true }));
    expect(cancelled).toMatchObject({ payment: null, total: null, paid: null, remaining: null, profit: null });
    const part = toRow(svc({ recordKind: 'PART_JOB', vehicle: null, vehicleId: null, partType: ' Turbo ', customer: { displayName: 'Şahin Lojistik', publicId: 'c3' } }));
    expect(part).toMatchObject({ plate: 'Turbo', partJob: true, customer: 'Şahin Lojistik' });
  });

  it('falls back from the final total and works out what remains, never below zero', () => {
    const r = toRow(svc({ finalTotalCents: undefined, totalPriceCents: 10_000, paidAmountCents: 12_000, remainingAmountCents: undefined, paymentStatus: 'ODD' }));
    expect(r).toMatchObject({ total: 10_000, remaining: 0, payment: null });
    expect(toRow(svc({ serviceDate: '2025-02-01', startedAt: '2026-11-01T00:00:00Z', source: 'IMPORTED' }))).toMatchObject({ opened: '2025-02-01', openedDayOnly: true });
  });

  it.each<[string, Sort, Column, Sort]>([
    ['another column sorts ascending', DEFAULT_SORT, 'customer', { column: 'customer', dir: 'asc' }],
    ['ascending turns descending', { column: 'customer', dir: 'asc' }, 'customer', { column: 'customer', dir: 'desc' }],
    ['descending goes back to the default', { column: 'customer', dir: 'desc' }, 'customer', DEFAULT_SORT],
    ['the opened column turns ascending', DEFAULT_SORT, 'opened', { column: 'opened', dir: 'asc' }],
    ['another column to opened starts descending', { column: 'plate', dir: 'asc' }, 'opened', DEFAULT_SORT],
  ])('%s', (_n, current, clicked, expected) => {
    expect(nextSort(current, clicked)).toEqual(expected);
  });

  it('sorts a client column only once every row is loaded', () => {
    expect(effectiveSort({ column: 'total', dir: 'asc' }, false)).toEqual(DEFAULT_SORT);
    expect(effectiveSort({ column: 'plate', dir: 'asc' }, false)).toEqual({ column: 'plate', dir: 'asc' });
    expect(effectiveSort({ column: 'total', dir: 'asc' }, true)).toEqual({ column: 'total', dir: 'asc' });
  });

  const row = (id: string, p: Partial<ListRow>): ListRow => ({ ...toRow(base), id, ...p });
  const rows = [
    row('a', { customer: 'Zeynep', total: 500, payment: 'PAID' }),
    row('b', { customer: '', total: null, payment: null }),
    row('c', { customer: 'Çağrı', total: 90, payment: 'PAYMENT_WAITING' }),
    row('d', { customer: 'Cem', total: 1_000, payment: 'PARTIAL_PAYMENT' }),
  ];
  it.each<[Column, 'asc' | 'desc', string]>([
    ['customer', 'asc', 'dcab'],
    ['customer', 'desc', 'acdb'],
    ['total', 'asc', 'cadb'],
    ['total', 'desc', 'dacb'],
    ['payment', 'asc', 'cdab'],
  ])('sorts %s %s with empty values last', (column, dir, order) => {
    expect(sortRows(rows, { column, dir }).map((r) => r.id).join('')).toBe(order);
  });

  it('orders service numbers numerically', () => {
    const n = [row('x', { number: 'SRV-10' }), row('y', { number: 'SRV-9' })];
    expect(sortRows(n, { column: 'number', dir: 'asc' }).map((r) => r.id)).toEqual(['y', 'x']);
  });
});

describe('columns and totals', () => {
  it.each([
    [{ wide: false, money: true, profit: false }, 'plate customer title status payment total opened'],
    [{ wide: false, money: true, profit: true }, 'plate customer title status payment total profit opened'],
    [{ wide: true, money: false, profit: false }, 'plate number customer title status payment total opened'],
    [{ wide: true, money: true, profit: true }, 'plate number customer title status payment total paid remaining profit opened'],
  ])('%o', (o, expected) => {
    expect(listColumns(o).join(' ')).toBe(expected);
  });

  it('leaves cancelled rows out, shows a dash when a value is missing and sums profit only where known', () => {
    const rows = DEMO_SERVICE_RECORDS.map(toRow);
    const t = listTotals(rows);
    expect(t.count).toBe(6);
    expect(t.total).toBe(3_330_000);
    expect(t.paid! + t.remaining!).toBe(t.total);
    expect(listTotals([{ ...rows[0]!, paid: null }]).paid).toBeNull();
    expect(listTotals([{ ...rows[0]!, profit: null }]).profit).toBeNull();
  });
});

describe('service panel', () => {
  const line = base.items[0]!;
  it('adds nothing for a labour discount larger than the charge and shows stock-only VAT', () => {
    const r = toPanelRecord(
      svc({
        items: [{ ...line, lineKind: 'OPERATION', lineChargeCents: 20_000 }],
        laborChargeCents: 50_000,
        laborDiscountCents: 60_000,
        vatEnabled: false,
        vatAmountCents: 8_000,
      }),
    );
    expect(r).toMatchObject({ laborCents: 20_000, vatStockOnly: true, vatRatePct: null });
    expect(toPanelRecord(svc({ vatEnabled: true, vatRateBps: 2_000 })).vatRatePct).toBe(20);
  });

  it('reads the type, reason and the cancel note with their fallbacks', () => {
    const r = toPanelRecord(svc({ status: 'CANCELLED', serviceType: '  ', description: ' ', cancelReason: null, cancelledAt: '2026-11-01T10:00:00Z' }));
    expect(r).toMatchObject({ serviceType: base.title, reason: '—', cancel: { reason: '—', at: '2026-11-01T10:00:00Z' }, remainingCents: null });
  });

  const all: ServiceAccess = { start: true, edit: true, cancel: true, delete: true, payments: true, money: true, quote: true, reminder: true, partJob: true };
  const ctx = { access: all, canWrite: true, phoneOk: true, linkedQuote: 'found' as const, amountsBlocked: false, inHome: false };
  const names = (x: { action: string }[]) => x.map((a) => a.action).join(' ');
  it.each([
    ['open', { status: 'IN_PROGRESS' as const, quoteId: null, partJob: false, remainingCents: 0 }, ctx, 'complete addPayment', 'edit amounts notes addQuote whatsapp cancel'],
    ['open with a quote, mechanic', { status: 'IN_PROGRESS' as const, quoteId: 'q1', partJob: false, remainingCents: 0 }, { ...ctx, access: { ...all, payments: false, cancel: false, delete: false } }, 'complete', 'edit amounts notes viewQuote whatsapp'],
    ['completed with money due', { status: 'COMPLETED' as const, quoteId: null, partJob: false, remainingCents: 100 }, ctx, 'addPayment pdf', 'notes reminder whatsapp delete'],
    ['completed and paid', { status: 'COMPLETED' as const, quoteId: null, partJob: false, remainingCents: 0 }, ctx, 'savePdf whatsapp', 'notes reminder whatsapp delete'],
    ['completed part job', { status: 'COMPLETED' as const, quoteId: null, partJob: true, remainingCents: 0 }, { ...ctx, phoneOk: false }, '', 'notes delete'],
    ['cancelled', { status: 'CANCELLED' as const, quoteId: null, partJob: false, remainingCents: null }, ctx, '', ''],
    ['no writes (demo)', { status: 'IN_PROGRESS' as const, quoteId: null, partJob: false, remainingCents: 0 }, { ...ctx, canWrite: false, phoneOk: false }, '', ''],
  ])('%s', (_n, s, c, foot, menu) => {
    const a = panelActions(s, c);
    expect(names(a.foot)).toBe(foot);
    expect(names(a.menu)).toBe(menu);
  });

  it('keeps blocked actions visible with their reason', () => {
    const a = panelActions({ status: 'IN_PROGRESS', quoteId: 'q1', partJob: false, remainingCents: 0 }, { ...ctx, amountsBlocked: true, linkedQuote: 'missing' });
    expect(a.menu.find((x) => x.action === 'amounts')?.disabledHint).toBe('Bu servisin tutarları burada düzenlenemez; nedeni panelde yazıyor.');
    expect(a.menu.find((x) => x.action === 'viewQuote')?.disabledHint).toBe('Bağlı teklif bulunamadı.');
  });
});

describe('access', () => {
  const m = (p: Partial<Membership>): Membership => ({
    formerStaffRole: null,
    id: 'm1',
    isMainOwner: false,
    permissions: [],
    quoteAccess: { delete: false, ownScope: false, serviceLink: false, share: false },
    role: 'MECHANIC',
    status: 'ACTIVE',
    ...p,
  });
  it.each([
    ['unknown membership', null, {}],
    ['delete needs the owner role too', m({ permissions: ['SERVICE_DELETE', 'SERVICE_EDIT'] }), { edit: true }],
    ['an owner opens part jobs without the start right', m({ role: 'OWNER', permissions: ['SERVICE_DELETE'] }), { delete: true, partJob: true }],
    ['an inactive membership has nothing', m({ status: 'SUSPENDED', permissions: ['SERVICE_CREATE'] }), {}],
    ['an empty status counts as active', m({ status: '', permissions: ['SERVICE_CREATE'] }), { start: true, partJob: true }],
  ])('%s', (_n, membership, granted) => {
    const a = serviceAccess(membership);
    for (const [k, v] of Object.entries(a)) expect([k, v]).toEqual([k, (granted as Record<string, boolean>)[k] === true]);
  });
});

describe('form rules', () => {
  it.each([
    ['1.234.567', 1_234_567],
    ['1234567', 1_234_567],
    [' 0 ', 0],
    ['12345678', null],
    ['123.456.789', null],
    ['1.23', null],
    ['-5', null],
    ['12,5', null],
    ['', null],
  ])('reads %s km as %s', (text, km) => {
    expect(parseKm(text)).toBe(km);
  });

  const original = { serviceType: 'Periyodik Bakım', currentKm: 84_250, description: 'Ses var.' };
  const form = { ...prefillType(original.serviceType), km: '84250', reason: 'Ses var.' };
  it.each([
    ['only the kilometres', { km: '85.000' }, { currentKm: 85_000 }],
    ['a cleared reason', { reason: '  ' }, { description: null }],
    ['a custom type', { choice: 'Diğer', custom: ' Cam filmi ' }, { serviceType: 'Cam filmi' }],
    ['nothing', {}, {}],
  ])('sends %s', (_n, change, patch) => {
    expect(checkDetails({ ...form, ...change }, original, false)).toEqual({ errors: {}, patch });
  });

  it.each([
    ['an empty type', { choice: '' }, { type: 'İşlem türü zorunludur.' }],
    ['a long custom type', { choice: 'Diğer', custom: 'x'.repeat(81) }, { type: 'İşlem türü en fazla 80 karakter olabilir.' }],
    ['bad kilometres', { km: '12345678' }, { km: 'Kilometre 0 veya daha büyük bir tam sayı olmalı.' }],
    ['a long reason', { reason: 'x'.repeat(2001) }, { reason: 'Geliş nedeni en fazla 2000 karakter olabilir.' }],
  ])('refuses %s and sends nothing', (_n, change, errors) => {
    expect(checkDetails({ ...form, ...change }, original, false)).toEqual({ errors, patch: {} });
  });

  it('prefills a stored type that is not a choice as a custom type', () => {
    expect(prefillType('Cam filmi')).toEqual({ choice: 'Diğer', custom: 'Cam filmi' });
    expect(prefillType('Diğer')).toEqual({ choice: 'Diğer', custom: 'Diğer' });
    expect(prefillType(null)).toEqual({ choice: '', custom: '' });
  });

  it('offers a part job no "vehicle did not come" reason and completes "Diğer" only with a note', () => {
    expect(cancelReasons(true)).not.toContain('Araç servise gelmedi');
    expect(cancelReasons(false)).toContain('Araç servise gelmedi');
    expect(cancelReasonText('Diğer', ' ')).toBeNull();
    expect(cancelReasonText('Diğer', 'Fiyat')).toBe('Diğer: Fiyat');
    expect(cancelReasonText('', '')).toBeNull();
  });
});

describe('writes', () => {
  const writer = (answer: unknown) => vi.fn<ApiWrite>(async () => answer);
  const input = { vehiclePublicId: 'v1', currentKm: 1_000, beforeAttachmentIds: ['a1', 'a2'], description: 'Ses var' };

  it('makes the start request once, with its own request id, and refuses one brought in', async () => {
    const req = buildStartRequest(input);
    expect(req.clientRequestId).toMatch(/^dss-[0-9a-f-]{36}$/);
    expect((await problemOf(Promise.resolve().then(() => buildStartRequest({ ...input, clientRequestId: 'dss-x' } as never)))).message).toBe('İstek geçersiz.');
    expect((await problemOf(Promise.resolve().then(() => buildStartRequest({ ...input, beforeAttachmentIds: ['a1', 'a1'] }))))).toMatchObject({ message: 'İstek geçersiz.' });
    const write = writer({ publicId: 's1', status: 'IN_PROGRESS', vehiclePublicId: 'v1', extra: 1 });
    await sendStartRequest(write, req);
    await sendStartRequest(write, req);
    expect(write.mock.calls[0]).toEqual(write.mock.calls[1]);
    expect((await problemOf(sendStartRequest(writer({ publicId: 's1', status: 'IN_PROGRESS', vehiclePublicId: 'v2' }), req))).kind).toBe('badResponse');
  });

  it('sends a note that trims to nothing as null, a cancel with the collected amount, a delete with its stamp', async () => {
    const answer = { publicId: 's1', status: 'CANCELLED', updatedAt: 't' };
    const write = writer(answer);
    await setServiceNote(write, 's1', 'customer', '   ');
    await cancelService(write, 's1', ' Müşteri vazgeçti ', 5_000);
    await cancelService(write, 's1', 'Yanlışlıkla açıldı', 0);
    expect(write.mock.calls).toEqual([
      ['PATCH', '/api/service-records/s1/customer-note', { note: null }],
      ['POST', '/api/service-records/s1/cancel', { cancelReason: 'Müşteri vazgeçti', acknowledgedPaidAmountCents: 5_000 }],
      ['POST', '/api/service-records/s1/cancel', { cancelReason: 'Yanlışlıkla açıldı' }],
    ]);
    expect((await problemOf(cancelService(writer({ ...answer, status: 'IN_PROGRESS' }), 's1', 'x', 0))).kind).toBe('badResponse');
    const del = writer({ deletedAt: null, publicId: 's1', status: 'DELETED' });
    await deleteService(del, 's1', '2026-11-01T10:00:00Z');
    expect(del).toHaveBeenCalledWith('POST', '/api/service-records/s1/delete', { expectedUpdatedAt: '2026-11-01T10:00:00Z' });
    expect((await problemOf(setServiceNote(write, 's/1', 'internal', 'x'))).message).toBe('İstek geçersiz.');
  });

  it.each([
    ['no answer', { kind: 'network', status: null, message: 'Ağ isteği tamamlanamadı' }, 'Servis notu kaydedildi. Müşteri notu için yanıt alınamadı; kaydedilmiş olabilir. Kaydı kontrol edin.'],
    ['a refusal', { kind: 'http', status: 400, message: 'x', detail: 'Not çok uzun' }, 'Servis notu kaydedildi. Müşteri notu kaydedilemedi: Not çok uzun.'],
  ])('says the internal note is saved when the customer note then fails (%s)', async (_n, problem, sentence) => {
    const write = vi.fn<ApiWrite>(async (_m, path) => {
      if (path.endsWith('customer-note')) throw new ApiProblemError(problem as never);
      return { publicId: 's1', status: 'IN_PROGRESS', updatedAt: 't' };
    });
    const saved = vi.fn();
    const p = await problemOf(saveNotes(write, { id: 's1', internal: 'iç', customer: 'dış' }, saved));
    expect(p).toMatchObject({ kind: 'http', status: 409, detail: sentence });
    expect(saved).toHaveBeenCalledWith('iç');
    expect(write.mock.calls.map((c) => c[1])).toEqual(['/api/service-records/s1/internal-note', '/api/service-records/s1/customer-note']);
  });

  it('passes an expired session through unchanged', async () => {
    const write = vi.fn<ApiWrite>(async (_m, path) => {
      if (path.endsWith('customer-note')) throw new ApiProblemError({ kind: 'unauthorized', status: 401, message: 'Oturum' });
      return { publicId: 's1', status: 'IN_PROGRESS', updatedAt: 't' };
    });
    expect((await problemOf(saveNotes(write, { id: 's1', internal: 'iç', customer: 'dış' }, () => undefined))).kind).toBe('unauthorized');
  });

  it('keeps the list answer strict', () => {
    expect(serviceListSchema.safeParse({ items: [base], pagination: { limit: 100, offset: 0, total: 1 } }).success).toBe(true);
    expect(serviceListSchema.safeParse({ items: [base], pagination: { limit: 100, offset: 0, total: 1, next: null } }).success).toBe(false);
  });
});
