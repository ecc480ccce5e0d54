// Two service instances on one data folder behind the shipped nginx site, all on loopback: what
// the deployment test and the nginx benchmark stand on. `startStack()` resolves once all three
// answer; `stop()` ends them and removes their folder however the caller ends.
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startChild } from '../child.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const siteFile = join(here, '../../deploy/nginx/velmora.conf');
export const devHome = process.env.VELMORA_DEV_HOME || join(process.env.HOME, '.local/share/velmora-dev');
const nginxBin = process.env.VELMORA_NGINX || '/usr/sbin/nginx';
export const OTP = '246810';
export const ca = readFileSync(join(devHome, 'ca.pem'));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The shipped site with only what a test machine must change: addresses, ports and files.
function siteForTest(port, instancePorts) {
  let site = readFileSync(siteFile, 'utf8');
  const swaps = [
    [/^\s*server 127\.0\.0\.1:8441 .*$/m, instancePorts.map((p) => `    server 127.0.0.1:${p} max_fails=3 fail_timeout=10s;`).join('\n')],
    [/^\s*server 127\.0\.0\.1:8442 .*\n/m, ''],
    [/listen 443 ssl;/, `listen 127.0.0.1:${port} ssl;`],
    [/^\s*listen \[::\]:443 ssl;\n/m, ''],
    [/\/etc\/velmora\/tls\/fullchain\.pem/, join(devHome, 'server.pem')],
    [/\/etc\/velmora\/tls\/privkey\.pem/, join(devHome, 'server.key')],
    [/\/etc\/velmora\/tls\/instance-ca\.pem/, join(devHome, 'ca.pem')],
  ];
  for (const [pattern, replacement] of swaps) {
    if (!pattern.test(site)) throw new Error(`the shipped nginx site no longer has ${pattern}`);
    site = site.replace(pattern, replacement);
  }
  return site;
}

// With `database` (a postgresql:// address) the instances share that database; without it, the
// SQLite file in their shared data folder.
export async function startStack(serviceBin, { instances: count = 2, database } = {}) {
  if (!serviceBin) throw new Error('VELMORA_SERVICE_BIN names the service to run');
  const work = mkdtempSync(join(tmpdir(), 'velmora-deploy.'));
  const instances = [];
  let nginx;
  const stop = async () => {
    await nginx?.stop();
    for (const s of instances) await s.stop();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    const dataDir = join(work, 'data');
    for (const dir of ['data', 'nginx', 'nginx/temp']) mkdirSync(join(work, dir));
    // nginx's workers drop to an unprivileged user when it is started as root.
    chmodSync(work, 0o755);
    chmodSync(join(work, 'nginx/temp'), 0o777);
    const secret = join(work, 'signing.key');
    writeFileSync(secret, 'd'.repeat(64), { mode: 0o600 });
    for (let i = 0; i < count; i++) {
      const s = startChild(
        serviceBin,
        ['--data-dir', dataDir, '--listen', '127.0.0.1:0', '--fixed-otp', OTP, '--secret-file', secret,
          '--trusted-proxy', '127.0.0.1', ...(database ? ['--database', database] : [])],
        /listening on https:\/\/127\.0\.0\.1:(\d+)/,
        `instance ${i + 1}`,
      );
      instances.push(s);
      // One after the other: the first makes the database, the next find it made.
      s.port = Number((await s.started)[1]);
    }
    const port = await freePort();
    writeFileSync(join(work, 'nginx/velmora.conf'), siteForTest(port, instances.map((s) => s.port)));
    const temp = join(work, 'nginx/temp');
    writeFileSync(
      join(work, 'nginx/nginx.conf'),
      `daemon off;
${process.getuid() === 0 ? 'user nobody nogroup;' : ''}
worker_processes auto;
pid ${work}/nginx/nginx.pid;
error_log stderr notice;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${temp}/body;
  proxy_temp_path ${temp}/proxy;
  fastcgi_temp_path ${temp}/fastcgi;
  uwsgi_temp_path ${temp}/uwsgi;
  scgi_temp_path ${temp}/scgi;
  include ${work}/nginx/velmora.conf;
}
`,
    );
    nginx = startChild(nginxBin, ['-p', join(work, 'nginx'), '-c', join(work, 'nginx/nginx.conf')], /start worker process/, 'nginx');
    nginx.port = port;
    await nginx.started;
  } catch (e) {
    await stop();
    throw e;
  }
  return { nginx, instances, stop };
}
