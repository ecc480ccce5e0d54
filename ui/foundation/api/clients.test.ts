import { describe, expect, it, vi } from 'vitest';
import type { HostBridge } from '../bridge/bridge';
import { createDocumentClient, isWhatsAppPhone } from './documents';
import { createFileClient } from './files';
import { createImportClient } from './imports';
import { ApiProblemError } from './problem';
import { createUpdateClient, UpdateProblem } from './updates';

const TOKEN = 'a'.repeat(32);

function host(answer: unknown = null) {
  const invoke = vi.fn(async (): Promise<unknown> => (answer instanceof Error ? Promise.reject(answer) : answer));
  const bridge: HostBridge = { version: '0.3.0', invoke };
  return { bridge, invoke };
}

async function refused(p: Promise<unknown>) {
  const e = await p.then(() => null, (x: unknown) => x);
  expect(e).toBeInstanceOf(ApiProblemError);
  return (e as ApiProblemError).problem;
}

describe('file client', () => {
  it.each([
    ['a photo without its record', 'entryPhoto', null],
    ['a proof with a context', 'paymentProof', 'srv-1'],
    ['a bad context id', 'exitPhoto', 'srv/1'],
  ] as const)('refuses %s before asking the host', async (_n, purpose, context) => {
    const { bridge, invoke } = host();
    expect(await refused(createFileClient(bridge, () => true).pickFile(purpose, context))).toMatchObject({ message: 'İstek geçersiz.' });
    expect(invoke).not.toHaveBeenCalled();
  });

  it('sends a photo pick with its record and reads a held file', async () => {
    const held = { token: TOKEN, name: 'ön tampon (1).jpg', size: 2048, kind: 'jpeg' };
    const { bridge, invoke } = host(held);
    expect(await createFileClient(bridge, () => true).pickFile('entryPhoto', 'srv-1')).toEqual(held);
    expect(invoke).toHaveBeenCalledWith('file_pick', { purpose: 'entryPhoto', context: 'srv-1' });
  });

  it.each(['A'.repeat(32), 'a'.repeat(31), 'g'.repeat(32)])('refuses the token %s', async (token) => {
    const { bridge, invoke } = host();
    await refused(createFileClient(bridge, () => true).uploadFile(token));
    expect(invoke).not.toHaveBeenCalled();
  });

  it('refuses picks and uploads while offline but lets WhatsApp through', async () => {
    const { bridge, invoke } = host(null);
    const offline = () => false;
    expect((await refused(createFileClient(bridge, offline).pickFile('paymentProof'))).kind).toBe('offline');
    expect((await refused(createDocumentClient(bridge, offline).saveFile('quotePdf', 'q1'))).kind).toBe('offline');
    await createDocumentClient(bridge, offline).openWhatsApp('0532 000 11 01', 'Kuzey Oto');
    expect(invoke.mock.calls.map((c) => (c as unknown[])[0])).toEqual(['whatsapp_open']);
  });

  it('maps a file error with its code', async () => {
    const { bridge } = host(Object.assign(new Error('x'), {}));
    bridge.invoke = async () => Promise.reject({ kind: 'file', code: 'busy', message: 'Başka bir dosya işlemi sürüyor.' });
    expect(await refused(createFileClient(bridge, () => true).pickFile('paymentProof'))).toEqual({
      kind: 'http',
      status: null,
      message: 'Başka bir dosya işlemi sürüyor.',
      code: 'busy',
    });
  });
});

describe('document client', () => {
  it('trims the stock list search and leaves an empty one out', async () => {
    const { bridge, invoke } = host({ outcome: 'saved' });
    const docs = createDocumentClient(bridge, () => true);
    expect(await docs.saveStockList({ q: '  ', status: 'LOW' })).toBe('saved');
    expect(invoke).toHaveBeenLastCalledWith('file_save', { target: 'stockList', id: 'list', list: { status: 'LOW' } });
    await refused(docs.saveStockList({ q: 'a', extra: 1 } as never));
    await refused(docs.saveDailyReport({ period: 'DAY', date: '2026-02-30' }));
  });

  it.each([
    ['0532 000 11 01', true],
    ['+90 (532) 000-11-01', true],
    ['905320001101', true],
    ['+1234567', false],
    ['532 000 11', false],
    ['0532 000 11 01 x', false],
  ])('WhatsApp number %s → %s', (phone, ok) => expect(isWhatsAppPhone(phone)).toBe(ok));

  it('sends a reminder without the shop name and checks its plate and day', async () => {
    const { bridge, invoke } = host(null);
    const docs = createDocumentClient(bridge, () => true);
    await docs.openWhatsApp('05320001101', 'Kuzey Oto', { plate: '34 ABC 123', day: '2026-11-03' });
    expect(invoke).toHaveBeenLastCalledWith('whatsapp_open', { phone: '05320001101', shop: null, maintenance: { plate: '34 ABC 123', day: '2026-11-03' } });
    await refused(docs.openWhatsApp('05320001101', null, { plate: '34  ABC 123', day: '2026-11-03' }));
    await refused(docs.openWhatsApp('05320001101', null, { plate: '34ABC123', day: '2026-11-03', extra: 1 } as never));
  });

  it('turns a viewed image into a data address and refuses other kinds', async () => {
    const { bridge } = host({ mime: 'image/png', data: 'iVBORw0KGgo=' });
    expect(await createDocumentClient(bridge, () => true).viewFile('att-1')).toBe('data:image/png;base64,iVBORw0KGgo=');
    const pdf = host({ mime: 'application/pdf', data: 'JVBERi0=' });
    expect((await refused(createDocumentClient(pdf.bridge, () => true).viewFile('att-1'))).kind).toBe('badResponse');
  });
});

describe('import client', () => {
  it('sends trimmed texts as null when empty', async () => {
    const { bridge, invoke } = host({ publicId: 'imp-1', status: 'UPLOADED', createdAt: '2026-11-03T08:00:00Z', fileCount: 1 });
    await createImportClient(bridge, () => true).send([TOKEN], 'sdi-1', '  ', ' not ');
    expect(invoke).toHaveBeenCalledWith('import_send', { tokens: [TOKEN], clientRequestId: 'sdi-1', sourceSystemName: null, customerNote: 'not' });
  });

  it('reads a refused pick', async () => {
    const refusedPick = { outcome: 'refused', name: 'virus.exe', code: 'badKind', message: 'Bu dosya türü aktarılamaz.' };
    const { bridge } = host(refusedPick);
    expect(await createImportClient(bridge, () => true).pick()).toEqual(refusedPick);
  });
});

describe('update client', () => {
  it.each([
    [{ available: true, version: '0.4.0' }, '0.4.0'],
    [{ available: false, version: null }, null],
    [{ available: true, version: '0.4.0-rc.1', extra: 1 }, '0.4.0-rc.1'],
  ])('reads %j', async (answer, version) => {
    expect(await createUpdateClient(host(answer).bridge, '0.3.0').check()).toBe(version);
  });

  it.each([
    [{ available: true, version: '0.4' }, 'badAnswer'],
    [{ available: true, version: '01.4.0' }, 'badAnswer'],
    [{ available: true, version: `1.2.3-${'a'.repeat(60)}` }, 'badAnswer'],
    [{ available: 'yes', version: null }, 'badAnswer'],
  ])('refuses %j', async (answer, code) => {
    const e = await createUpdateClient(host(answer).bridge, '0.3.0').check().catch((x: unknown) => x);
    expect(e).toBeInstanceOf(UpdateProblem);
    expect((e as UpdateProblem).code).toBe(code);
  });

  it.each([
    [{ code: 'busy', message: 'x' }, 'busy', 'Güncelleme işlemi zaten sürüyor.'],
    [{ code: 'weird' }, 'failed', 'Güncelleme tamamlanamadı. Biraz sonra tekrar deneyin.'],
    ['plain text', 'failed', 'Güncelleme tamamlanamadı. Biraz sonra tekrar deneyin.'],
  ])('turns the rejection %j into %s', async (rejection, code, message) => {
    const bridge: HostBridge = { version: '0.3.0', invoke: async () => Promise.reject(rejection) };
    const e = (await createUpdateClient(bridge, '0.3.0').install().catch((x: unknown) => x)) as UpdateProblem;
    expect([e.code, e.message]).toEqual([code, message]);
  });
});
