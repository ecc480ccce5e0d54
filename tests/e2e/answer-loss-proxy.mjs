// Stands on the address the local build talks to (127.0.0.1:8443) and passes every request on to
// the Workshop API service listening elsewhere. Armed, it lets the next matching request reach
// the service, reads the service's whole answer and passes on only its head before closing the
// program's connection: the program sees an answer cut off on the way back, as on a bad network,
// while the service has done the work. (With no byte at all, libcurl would quietly send the
// request again on a fresh connection, which is not the case under test.) The proxy ends TLS with the development certificate the program
// already trusts for this address, so it can tell one request from another.
import { readFileSync } from 'node:fs';
import { Agent, createServer, request } from 'node:https';
import { join } from 'node:path';
import { portAnswers } from './service.mjs';

const HOST = '127.0.0.1';
const PORT = 8443;

export async function startAnswerLossProxy(servicePort) {
  if (await portAnswers(PORT)) throw new Error(`port ${PORT} on ${HOST} is already taken; stop what holds it`);
  const devHome = process.env.VELMORA_DEV_HOME;
  if (!devHome) throw new Error('VELMORA_DEV_HOME must name the development certificate folder (scripts/headless sets it)');
  const read = (name) => readFileSync(join(devHome, name));
  const agent = new Agent({ keepAlive: true, ca: read('ca.pem') });
  let armed = null;
  // The JSON bodies the program sent, so a test can compare a resend with the first attempt.
  const sent = [];

  const server = createServer({ cert: read('server.pem'), key: read('server.key') }, (req, res) => {
    const upstream = request(
      { host: HOST, port: servicePort, method: req.method, path: req.url, headers: req.headers, agent },
      (answer) => {
        const lose = armed && armed.method === req.method && armed.path.test(req.url);
        if (!lose) {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
          return;
        }
        const { resolve } = armed;
        armed = null;
        answer.resume();
        answer.on('end', () => {
          res.writeHead(answer.statusCode, answer.headers);
          res.flushHeaders();
          res.socket.end();
          resolve(answer.statusCode);
        });
      },
    );
    upstream.on('error', () => req.socket.destroy());
    if (/json/.test(req.headers['content-type'] ?? '')) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        let body;
        try {
          body = JSON.parse(Buffer.concat(chunks));
        } catch {
          body = { unreadable: Buffer.concat(chunks).toString('utf8') };
        }
        sent.push({ method: req.method, path: req.url, body });
      });
    }
    req.pipe(upstream);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORT, HOST, resolve);
  });

  return {
    // Resolves with the status the service answered once such a request has been swallowed.
    loseNextAnswer(method, path) {
      if (armed) throw new Error('the proxy is already armed');
      return new Promise((resolve) => (armed = { method, path, resolve }));
    },
    // The JSON bodies sent so far with this method to a path matching `path`, in order.
    bodiesSent(method, path) {
      return sent.filter((r) => r.method === method && path.test(r.path)).map((r) => r.body);
    },
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      agent.destroy();
    },
  };
}
