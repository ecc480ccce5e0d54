import { randomBytes, randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiProblemError } from '../foundation/api/problem';
import type { ApiGet } from '../foundation/api/request';
import { getImportRequest, listImportRequests } from '../records/settings/api';
import { FIXED_OTP, hostStandIn, serviceBinary, signInOwner, startService, type RunningService } from './service';

// The import page's status reads, through its own descriptions, after a request sent as the host
// sends it.
const binary = serviceBinary();
const MECHANIC_PHONE = '+905320001102';

function importBody(requestId: string, files: { name: string; type: string; bytes: Buffer }[], note: string | null) {
  const boundary = `VelmoraDesktop${randomBytes(16).toString('hex')}`;
  const parts: Buffer[] = [Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="clientRequestId"\r\n\r\n${requestId}\r\n`)];
  if (note !== null) parts.push(Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="customerNote"\r\n\r\n${note}\r\n`));
  for (const f of files) {
    parts.push(Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="files"; filename="${f.name}"\r\nContent-Type: ${f.type}\r\n\r\n`), f.bytes, Buffer.from('\r\n'));
  }
  parts.push(Buffer.from(`--${boundary}--\r\n`));
  return { payload: Buffer.concat(parts), headers: { 'content-type': `multipart/form-data; boundary=${boundary}` } };
}

describe('data import requests against the Workshop API service', () => {
  let service: RunningService;
  let token = '';
  let get: ApiGet;

  beforeAll(async () => {
    service = await startService(binary);
    token = await signInOwner(service);
    ({ get } = hostStandIn(service, token));
  }, 30_000);

  afterAll(async () => service?.stop());

  it('lists a sent request and reads it back with its files, newest first', async () => {
    expect(await listImportRequests(get)).toEqual([]);
    const send = async (files: { name: string; type: string; bytes: Buffer }[], note: string | null) => {
      const { payload, headers } = importBody(`sdi-${randomUUID()}`, files, note);
      const answer = await service.send('POST', '/api/shop-data-import', payload, headers, token);
      expect(answer.status, JSON.stringify(answer.json)).toBe(201);
      return (answer.json as { publicId: string }).publicId;
    };
    const first = await send([{ name: 'musteriler.csv', type: 'text/csv', bytes: Buffer.from('ad;telefon\r\nAli;0532\r\n') }], 'Eski programdan');
    const vehicles = Buffer.from('plaka\r\n34ABC12\r\n');
    const invoice = Buffer.from('%PDF-1.4\n%%EOF\n');
    const second = await send(
      [
        { name: 'araclar.csv', type: 'text/csv', bytes: vehicles },
        { name: 'fatura.pdf', type: 'application/pdf', bytes: invoice },
      ],
      null,
    );
    const list = await listImportRequests(get);
    expect(list.map((r) => r.publicId)).toEqual([second, first]);
    expect(list[1]).toMatchObject({ status: 'UPLOADED', fileCount: 1, customerNote: 'Eski programdan', sourceSystemName: null });

    const one = await getImportRequest(get, second);
    expect(one.files.map((f) => [f.originalFilename, f.sizeBytes, f.mimeType])).toEqual([
      ['araclar.csv', vehicles.length, 'text/csv'],
      ['fatura.pdf', invoice.length, 'application/pdf'],
    ]);
  });

  it('shows the requests to the owner alone', async () => {
    const [request] = await listImportRequests(get);
    await service.call('POST', '/api/auth/desktop/otp/request', { phone: MECHANIC_PHONE });
    const signed = await service.call('POST', '/api/auth/desktop/otp/verify', { phone: MECHANIC_PHONE, code: FIXED_OTP });
    expect(signed.status).toBe(200);
    const staff = hostStandIn(service, (signed.json as { accessToken: string }).accessToken).get;
    await expect(listImportRequests(staff)).rejects.toSatisfy((e: unknown) => e instanceof ApiProblemError && e.problem.status === 403);
    await expect(getImportRequest(get, 'imp_nothere')).rejects.toSatisfy((e: unknown) => e instanceof ApiProblemError && e.problem.status === 404);
    expect(request).toBeDefined();
  });
});
