import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { newRequestId } from '../foundation/api/requestId';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { istanbulDay } from '../foundation/format/dates';
import { listServices, getService } from '../operations/services/api';
import { listCustomers } from '../records/customers/api';
import {
  createBrand,
  createCard,
  createSupplier,
  editCard,
  getCard,
  getRates,
  getSummary,
  listBrands,
  listCards,
  listMovements,
  listPurchases,
  listRecentMovements,
  listSuppliers,
  listUsages,
  postAdjustment,
  postIssue,
  postReceipt,
  postServiceStockLines,
} from '../records/stock/api';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// Every stock route read and written through the UI's own client operations, so each answer
// passes the record description the desk types it with.
const binary = serviceBinary();

describe('stock against the Workshop API service', () => {
  let service: RunningService;
  let get: ApiGet;
  let write: ApiWrite;
  const today = istanbulDay(new Date());

  beforeAll(async () => {
    service = await startService(binary);
    const token = await signInOwner(service);
    ({ get, write } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  it('reads the list in every filter and sort, the summary and the recent movements', async () => {
    const page = await listCards(get, { limit: 3 });
    expect(page.total).toBe(8);
    expect(page.items.every((r) => r.cost !== undefined)).toBe(true);
    for (const status of ['LOW', 'CRITICAL', 'OUT_OF_STOCK', 'SUFFICIENT']) {
      const p = await listCards(get, { status });
      expect(p.items.every((r) => r.status === status)).toBe(true);
    }
    for (const sortBy of ['name', 'brand', 'status', 'stockCode']) await listCards(get, { sortBy, sortOrder: 'desc' });
    expect((await listCards(get, { q: 'fİltre' })).items.map((r) => r.name)).toContain('Polen filtresi');
    expect((await listCards(get, { isActive: false })).total).toBe(0);
    const summary = await getSummary(get);
    expect(summary.cardCount).toBe(8);
    expect(summary.stockValue?.known).toBe(true);
    expect((await listRecentMovements(get, 10)).length).toBeGreaterThan(0);
  });

  it('reads one card with its movements, usages and purchases, and the brands, suppliers and rates', async () => {
    const oil = (await listCards(get, { q: 'YAG530' })).items[0]!;
    const card = await getCard(get, oil.publicId);
    expect(card.quantities.onHand).toBe('38');
    const moves = await listMovements(get, oil.publicId, {});
    expect(moves.items[0]!.balanceAfter).toBe('38');
    expect(moves.counts.ALL).toBe(moves.total);
    await listMovements(get, oil.publicId, { category: 'COUNT' });
    await listUsages(get, oil.publicId);
    await listPurchases(get, oil.publicId);
    expect((await listSuppliers(get)).length).toBeGreaterThan(0);
    await listBrands(get, 'cas');
    const rates = await getRates(get, today);
    expect(rates.usd?.rate).toMatch(/^\d+\.\d{4}$/);
  });

  it('creates a card with a new brand and supplier, edits it, refuses a taken code with the other card', async () => {
    const brand = await createBrand(write, 'Febi');
    const supplier = await createSupplier(write, 'Anadolu Parça');
    const made = await createCard(write, {
      name: 'Rotil',
      unit: 'PIECE',
      packageQuantity: '1',
      clientRequestId: newRequestId(),
      brandPublicId: brand.brand.publicId,
      defaultSupplierPublicId: supplier.publicId,
      shortCode: 'ROT-1',
      minStockQuantity: '4',
      criticalStockQuantity: '2',
      oemCodes: ['1K0407366C', '1k0407366c'],
    });
    expect(made.brand).toBe('Febi');
    const card = await getCard(get, made.publicId);
    expect(card.oemCodes).toEqual(['1K0407366C']);
    expect(card.purchasing.defaultSupplier?.name).toBe('Anadolu Parça');
    const edited = await editCard(write, made.publicId, { shelfLocation: 'F-2', expectedUpdatedAt: card.updatedAt });
    expect(edited.shelfLocation).toBe('F-2');
    const taken = await createCard(write, { name: 'Başka rotil', unit: 'PIECE', packageQuantity: '1', clientRequestId: newRequestId(), shortCode: 'ROT-1' }).catch((e) => e);
    expect(taken.problem).toMatchObject({ status: 409, code: 'STOCK_CARD_SHORT_CODE_TAKEN' });
    const stale = await editCard(write, made.publicId, { isActive: false, expectedUpdatedAt: card.updatedAt }).catch((e) => e);
    expect(stale.problem).toMatchObject({ status: 409, code: 'STOCK_CARD_STALE' });
  });

  it('writes a receipt in dollars, a sale, a wastage and a count, each answered in its description', async () => {
    const pad = (await listCards(get, { q: 'FRN001' })).items[0]!;
    const receipt = await postReceipt(write, {
      clientRequestId: newRequestId(),
      occurredOn: today,
      currency: 'USD',
      rate: '42.5000',
      rateDate: today,
      vatMode: 'EXCLUSIVE',
      supplier: { name: 'Anadolu Parça' },
      lines: [{ stockCardPublicId: pad.publicId, boxCount: '10', boxPriceCents: 2500, vatRateBps: 2000 }],
    });
    expect(receipt.fxRateSource).toBe('MANUAL');
    expect(receipt.totalCents).toBe(1_275_000);
    const customer = (await listCustomers(get, { limit: 1 }))[0]!;
    const sale = await postIssue(write, {
      clientRequestId: newRequestId(),
      reason: 'SALE',
      occurredOn: today,
      customerPublicId: customer.publicId,
      lines: [{ stockCardPublicId: pad.publicId, quantity: '2', unitPriceCents: 185_000, vatRateBps: 2000, priceIncludesVat: false }],
    });
    expect(sale.totalCents).toBe(444_000);
    const wastage = await postIssue(write, {
      clientRequestId: newRequestId(),
      reason: 'WASTAGE',
      occurredOn: today,
      wastageReason: 'DAMAGED',
      note: 'Kutu ezik',
      lines: [{ stockCardPublicId: pad.publicId, quantity: '1' }],
    });
    expect(wastage.cost?.known).toBe(true);
    const count = await postAdjustment(write, pad.publicId, { clientRequestId: newRequestId(), kind: 'COUNT', quantity: '10', occurredOn: today, note: 'Yıl sonu sayımı' });
    expect(count.change).toBe('0');
    expect(count.movement).toBeNull();
  });

  it('adds parts to an open service, which then carries them', async () => {
    const filter = (await listCards(get, { q: 'FLT001' })).items[0]!;
    const open = (await listServices(get, { status: 'IN_PROGRESS', limit: 100 })).items.find((s) => s.paidAmountCents === 0)!;
    const fresh = await getService(get, open.publicId);
    const answer = await postServiceStockLines(write, open.publicId, { expectedUpdatedAt: fresh.updatedAt, lines: [{ stockCardPublicId: filter.publicId, quantity: '2' }] });
    expect(answer.lines[0]!.quantity).toBe('2');
    const after = await getService(get, open.publicId);
    expect(after.items.some((l) => l.stockCard?.publicId === filter.publicId || l.stockCardId === filter.publicId || l.title === filter.name)).toBe(true);
    expect((await getCard(get, filter.publicId)).quantities.reserved).toBe('2');
  });
});
