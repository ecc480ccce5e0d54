// The shipped nginx site in front of two service instances on one data folder, all on loopback:
// sign-in and writes through either instance, the sign-in rate limit, the body caps on both sides
// of the service's own, and slow clients that must not starve a normal one.
import { randomUUID } from 'node:crypto';
import { request } from 'node:https';
import { connect as tlsConnect } from 'node:tls';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { OTP, ca, startStack } from './stack.mjs';

let stack;
let instances = [];
let base;
// Sign-in requests count against nginx's rate limit like anyone's: one session serves the tests
// that only need to be signed in.
let owner;

before(async () => {
  stack = await startStack(process.env.VELMORA_SERVICE_BIN, { database: process.env.VELMORA_DEPLOY_DATABASE || undefined });
  instances = stack.instances;
  base = { host: '127.0.0.1', port: stack.nginx.port };
  owner = await signIn('+905320001101');
});

after(async () => {
  await stack?.stop();
});

// Through nginx, or straight at one instance with `port`.
function call(method, path, body, { token, raw, declared, type, port } = {}) {
  const payload = raw ?? (body === undefined ? undefined : Buffer.from(JSON.stringify(body)));
  return new Promise((resolve, reject) => {
    const headers = { Accept: 'application/json', Connection: 'close' };
    if (payload || declared) {
      headers['Content-Type'] = type ?? 'application/json';
      headers['Content-Length'] = declared ?? payload.length;
    }
    if (token) headers.Authorization = `Bearer ${token}`;
    const req = request({ ...base, ...(port ? { port } : {}), method, path, headers, ca, servername: 'localhost', agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          // nginx's own refusals are HTML
        }
        resolve({ status: res.statusCode, json, text });
      });
    });
    req.on('error', reject);
    if (payload) req.write(payload);
    req.end();
  });
}

async function signIn(phone) {
  assert.equal((await call('POST', '/api/auth/desktop/otp/request', { phone })).status, 200);
  const verified = await call('POST', '/api/auth/desktop/otp/verify', { phone, code: OTP });
  assert.equal(verified.status, 200, verified.text);
  return verified.json;
}

const requestsSeen = (s) => (s.output().match(/^(GET|POST|PUT|PATCH|DELETE) /gm) || []).length;

test('a session signed in through nginx works at both instances, and one refresh token rotates once', async () => {
  const session = await signIn('+905320001102');
  const before = instances.map(requestsSeen);
  for (let i = 0; i < 12; i++) {
    assert.equal((await call('GET', '/api/auth/me', undefined, { token: session.accessToken })).status, 200);
  }
  const after = instances.map(requestsSeen);
  assert.ok(after.every((n, i) => n > before[i]), `both instances answered: ${before} → ${after}`);

  // The same refresh token twice at once lands on both instances (least_conn spreads a pair).
  const both = await Promise.all([
    call('POST', '/api/auth/desktop/refresh', { refreshToken: session.refreshToken }),
    call('POST', '/api/auth/desktop/refresh', { refreshToken: session.refreshToken }),
  ]);
  const rotated = both.filter((a) => a.status === 200);
  assert.ok(rotated.length >= 1, both.map((a) => a.text).join('\n'));
  if (rotated.length === 2) {
    // One successor was retired by the other rotation: whichever comes back first, a retired
    // token is a copy, and the session ends.
    const first = await call('POST', '/api/auth/desktop/refresh', { refreshToken: rotated[0].json.refreshToken });
    const second = await call('POST', '/api/auth/desktop/refresh', { refreshToken: rotated[1].json.refreshToken });
    assert.equal(second.status, 401, second.text);
    assert.ok([first, second].some((a) => a.json?.code === 'REFRESH_TOKEN_REUSED'), `${first.text}\n${second.text}`);
  } else {
    const next = await call('POST', '/api/auth/desktop/refresh', { refreshToken: rotated[0].json.refreshToken });
    assert.equal(next.status, 200, next.text);
  }
});

test('the same clientRequestId sent through nginx twice at once makes one customer', async () => {
  const { accessToken } = owner;
  const body = {
    clientRequestId: 'dsc-7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d',
    customerType: 'INDIVIDUAL',
    fullName: 'Nginx Arkası Deneme',
  };
  const answers = await Promise.all([
    call('POST', '/api/customers', body, { token: accessToken }),
    call('POST', '/api/customers', body, { token: accessToken }),
  ]);
  for (const a of answers) assert.equal(a.status, 201, a.text);
  assert.deepEqual(answers[0].json, answers[1].json);
  const found = await call('GET', `/api/customers?search=${encodeURIComponent('Nginx Arkası')}&limit=10`, undefined, {
    token: accessToken,
  });
  assert.equal(found.status, 200, found.text);
  const rows = Array.isArray(found.json) ? found.json : found.json.items;
  assert.equal(rows.filter((c) => c.fullName === body.fullName).length, 1);
});

// The same picture the entry-photo form would send: a one-pixel PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

test('a service started at one instance takes its amounts at the other and its payment at the first', async () => {
  const { accessToken: token } = owner;
  const [a, b] = instances.map((s) => ({ token, port: s.port }));
  const found = await call('GET', '/api/vehicles?search=34TR2024', undefined, a);
  assert.equal(found.status, 200, found.text);
  const vehicle = found.json[0];

  const boundary = `velmora-${randomUUID()}`;
  const field = (name, value) => `--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
  const form = Buffer.concat([
    Buffer.from(field('kind', 'BEFORE_SERVICE') + field('vehiclePublicId', vehicle.publicId) + field('clientRequestId', `upl-${randomUUID()}`)),
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="giris.png"\r\nContent-Type: image/png\r\n\r\n`),
    PNG,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  const photo = await call('POST', '/api/files/upload', undefined, { ...a, raw: form, type: `multipart/form-data; boundary=${boundary}` });
  assert.equal(photo.status, 201, photo.text);

  const start = {
    vehiclePublicId: vehicle.publicId,
    currentKm: vehicle.currentKm ?? 0,
    beforeAttachmentIds: [photo.json.id],
    description: 'İki kopya arasında servis',
    clientRequestId: `dss-${randomUUID()}`,
  };
  const started = await call('POST', '/api/service-records/start', start, a);
  assert.ok([200, 201].includes(started.status), started.text);
  const path = `/api/service-records/${started.json.publicId}`;

  const atB = await call('GET', path, undefined, b);
  assert.equal(atB.status, 200, atB.text);
  const draft = { clientRequestId: `dse-${randomUUID()}`, expectedUpdatedAt: atB.json.updatedAt, draftVersion: 5, laborCharge: '1500', discountCharge: '0', items: [] };
  const saved = await call('PUT', `${path}/exit-draft`, draft, b);
  assert.equal(saved.status, 200, saved.text);
  // The stamp the other instance saw is stale now, wherever it is sent.
  assert.equal((await call('PUT', `${path}/exit-draft`, { ...draft, clientRequestId: `dse-${randomUUID()}` }, a)).status, 409);

  const priced = await call('GET', path, undefined, a);
  const total = priced.json.totalPriceCents;
  assert.ok(total >= 150000, priced.text);
  const payment = { amountCents: total, paymentMethod: 'CASH', clientRequestId: randomUUID(), expectedUpdatedAt: priced.json.updatedAt };
  const paid = await call('POST', `${path}/payment-rows`, payment, a);
  assert.ok([200, 201].includes(paid.status), paid.text);
  const done = await call('GET', path, undefined, b);
  assert.equal(done.json.paidAmountCents, total, done.text);
  assert.equal(done.json.remainingAmountCents, 0, done.text);
});

test('bodies: the service refuses what is over its cap itself, nginx only what is far over', async () => {
  const { accessToken } = owner;
  const json = (size) => Buffer.from(JSON.stringify({ fullName: 'x'.repeat(size) }));
  const over = await call('POST', '/api/customers', undefined, { token: accessToken, raw: json(2 << 20) });
  assert.equal(over.status, 413);
  assert.equal(over.json?.code, 'PAYLOAD_TOO_LARGE', 'the service words the refusal the program shows');
  // Declared only: nginx answers from the head, and a client still sending would see a reset.
  const farOver = await call('POST', '/api/customers', undefined, { token: accessToken, declared: 6 << 20 });
  assert.equal(farOver.status, 413);
  assert.equal(farOver.json, null, 'nginx stopped it');
});

test('slow clients trickling their heads do not keep a normal client waiting', async () => {
  const { accessToken } = owner;
  const sockets = [];
  const trickle = setInterval(() => {
    for (const s of sockets) if (!s.destroyed) s.write('X');
  }, 200);
  try {
    await Promise.all(
      Array.from({ length: 200 }, () => new Promise((resolve) => {
        const s = tlsConnect({ ...base, ca, servername: 'localhost' }, () => {
          s.write('GET /api/auth/me HTTP/1.1\r\nHost: localhost\r\nX-Slow: ');
          resolve();
        });
        s.on('error', resolve);
        sockets.push(s);
      })),
    );
    await new Promise((r) => setTimeout(r, 500));
    for (let i = 0; i < 5; i++) {
      const started = Date.now();
      const answer = await call('GET', '/api/auth/me', undefined, { token: accessToken });
      assert.equal(answer.status, 200);
      assert.ok(Date.now() - started < 1000, `answered in ${Date.now() - started} ms`);
    }
  } finally {
    clearInterval(trickle);
    for (const s of sockets) s.destroy();
  }
});

test('nginx turns away an address asking for sign-in codes too often', async () => {
  const answers = [];
  // Every number is new, so neither of the service's own limits (per number, per address) is
  // reached: a refusal here is nginx's.
  for (let i = 0; i < 12; i++) {
    const phone = `+90532111${String(2000 + i).padStart(4, '0')}`;
    answers.push(await call('POST', '/api/auth/desktop/otp/request', { phone }));
  }
  const refused = answers.filter((a) => a.status === 429);
  assert.ok(refused.length > 0, `statuses: ${answers.map((a) => a.status)}`);
  assert.ok(refused.every((a) => a.json === null), 'refused at the edge, before any instance');
  assert.ok(answers.every((a) => a.status === 200 || a.status === 429), `statuses: ${answers.map((a) => a.status)}`);
});
