import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { problemOf } from '../foundation/api/problem';
import type { ApiGet, ApiWrite } from '../foundation/api/request';
import { newRequestId } from '../foundation/api/requestId';
import { createPartSearch } from '../operations/service-amounts/api';
import { newLine } from '../operations/service-amounts/editableLine';
import { applyPick } from '../operations/service-amounts/lineEdits';
import { unlinkServiceQuote } from '../operations/services/writes';
import { approveQuote, createQuote, deleteQuote, getQuote, listQuotes, rejectQuote, setQuoteNote, updateQuotePricing } from '../operations/quotes/api';
import { buildCreateBody, buildPricingBody, valuesFromQuote, type QuoteValues } from '../operations/quotes/quoteForm';
import { editBlocker, profitOf } from '../operations/quotes/quoteRules';
import { hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// Every quote route through the UI's own client operations, their bodies built by the form's
// rules and their answers held to the strict descriptions.
const binary = serviceBinary();

describe('quotes against the Workshop API service', () => {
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

  async function newQuote(): Promise<{ id: string; values: QuoteValues }> {
    const [part] = (await createPartSearch(get)({ q: 'Motor yağı', withVat: false })).items;
    expect(part).toBeDefined();
    const oil = applyPick(newLine('PART'), part!).line;
    const values: QuoteValues = {
      lines: [{ ...newLine('OPERATION'), title: 'Rot balans', unitAmount: '1.250,50', unitCost: '400' }, { ...oil, quantity: '4,5', unitAmount: '420' }],
      labor: '300',
      discount: '50',
      vatEnabled: true,
      note: 'Fiyatlar bir hafta geçerlidir.',
    };
    const quote = await createQuote(write, buildCreateBody(values, newRequestId('quoteCreate'), null, null));
    return { id: quote.publicId, values };
  }

  it('lists every tab and reads each quote with its lines in the described form', async () => {
    for (const tab of [undefined, 'waiting', 'approved', 'rejected']) {
      const list = await listQuotes(get, { tab });
      expect(list.length).toBeGreaterThan(0);
    }
    for (const q of await listQuotes(get, {})) {
      const one = await getQuote(get, q.publicId);
      expect(one.items.map((l) => l.publicId)).toEqual(q.items.map((l) => l.publicId));
    }
  });

  it('creates a quote whose lines the desktop can edit again, with totals in kuruş', async () => {
    const { id } = await newQuote();
    const quote = await getQuote(get, id);
    expect(quote.status).toBe('WAITING');
    expect(quote.items.map((l) => l.lineTotalCents)).toEqual([125_050, 189_000]);
    expect(quote.totalCents).toBe(((125_050 + 189_000 + 25_000) * 12) / 10);
    expect(editBlocker(quote)).toBeNull();
    expect(profitOf(quote, 15)).toBeNull();
  });

  it('prices, notes, approves and refuses what an approved quote no longer allows', async () => {
    const { id } = await newQuote();
    const quote = await getQuote(get, id);
    const values = valuesFromQuote(quote);
    values.lines = values.lines.slice(0, 1);
    values.vatEnabled = false;
    const priced = await updateQuotePricing(write, id, buildPricingBody(values, quote.updatedAt));
    expect(priced.totalCents).toBe(125_050 + 25_000);
    expect(profitOf(await getQuote(get, id), 15)).toEqual({ cost: 40_000, profit: 150_050 - 40_000 });
    expect(await codeOf(updateQuotePricing(write, id, buildPricingBody(values, quote.updatedAt)))).toBe('STALE_RECORD');
    expect((await setQuoteNote(write, id, 'Yeni not')).note).toBe('Yeni not');
    expect((await approveQuote(write, id)).status).toBe('APPROVED');
    expect(await codeOf(approveQuote(write, id))).toBe('QUOTE_NOT_WAITING');
    expect(await codeOf(rejectQuote(write, id))).toBe('QUOTE_NOT_WAITING');
  });

  it('rejects and deletes', async () => {
    const { id } = await newQuote();
    expect((await rejectQuote(write, id)).status).toBe('REJECTED');
    await deleteQuote(write, id);
    expect(await codeOf(getQuote(get, id))).toBe('NOT_FOUND');
  });

  it('detaches a quote from its service and sees it approved again', async () => {
    const linked = (await listQuotes(get, {})).find((q) => q.status === 'SERVICE_STARTED' && q.servicePublicId !== null)!;
    expect(linked).toBeDefined();
    expect(await codeOf(approveQuote(write, linked.publicId))).toBe('QUOTE_LINKED');
    await unlinkServiceQuote(write, linked.servicePublicId!);
    const back = await getQuote(get, linked.publicId);
    expect([back.status, back.servicePublicId]).toEqual(['APPROVED', null]);
  });
});
