// 32 kept-alive connections asking `auth/me` for ten seconds, by wrk: straight at one instance
// (the baseline), then through nginx to two instances on the same data folder; the phases
// alternate twice and the medians are compared. Two cores cannot show a gain from the second
// instance; what this shows is what the hop costs.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';

import { OTP, ca, startStack } from '../tests/deploy/stack.mjs';

const CONNECTIONS = 32;
const SECONDS = 10;

function post(port, path, body) {
  return new Promise((resolve, reject) => {
    const payload = Buffer.from(JSON.stringify(body));
    const req = request(
      { host: '127.0.0.1', port, path, method: 'POST', ca, servername: 'localhost', agent: false,
        headers: { 'Content-Type': 'application/json', 'Content-Length': payload.length } },
      (res) => {
        let text = '';
        res.setEncoding('utf8').on('data', (c) => (text += c)).on('end', () => resolve({ status: res.statusCode, text }));
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

// wrk runs beside the event loop, never blocking it: the instances' and nginx's output comes
// through pipes this process must keep draining, or they stall on a full pipe mid-run.
async function load(port, token) {
  const { stdout: out } = await promisify(execFile)(
    'wrk',
    ['-t2', `-c${CONNECTIONS}`, `-d${SECONDS}s`, '--latency', '-H', `Authorization: Bearer ${token}`,
      `https://127.0.0.1:${port}/api/auth/me`],
    { encoding: 'utf8' },
  );
  const rps = Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]);
  const p99 = out.match(/^\s+99%\s+(\S+)/m)[1];
  const errors = out.match(/Non-2xx or 3xx responses: (\d+)/);
  if (errors) throw new Error(`${errors[1]} answers were not 200\n${out}`);
  return { rps, p99 };
}

const peakMiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/)[1]) / 1024;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const stack = await startStack(process.env.VELMORA_SERVICE_BIN);
try {
  const direct = stack.instances[0].port;
  const phone = '+905320001101';
  await post(direct, '/api/auth/desktop/otp/request', { phone });
  const verified = await post(direct, '/api/auth/desktop/otp/verify', { phone, code: OTP });
  if (verified.status !== 200) throw new Error(`sign-in failed: ${verified.text}`);
  const token = JSON.parse(verified.text).accessToken;
  await load(direct, token); // warm-up: connections, caches, the first TLS sessions
  const runs = { direct: [], nginx: [] };
  for (let round = 0; round < 2; round++) {
    const d = await load(direct, token);
    const n = await load(stack.nginx.port, token);
    runs.direct.push(d.rps);
    runs.nginx.push(n.rps);
    console.log(`round ${round + 1}: direct ${d.rps.toFixed(0)} req/s (p99 ${d.p99}), through nginx ${n.rps.toFixed(0)} req/s (p99 ${n.p99})`);
  }
  const ratio = median(runs.nginx) / median(runs.direct);
  const peaks = stack.instances.map((s) => peakMiB(s.child.pid));
  console.log(`through nginx / direct: ${ratio.toFixed(2)}×; instances' peak memory ${peaks.map((m) => m.toFixed(1)).join(' and ')} MiB`);
  console.log(`FIGURE\tnginx: auth/me through nginx to two instances / one instance direct\t${ratio.toFixed(2)}×\t≥ 0.85×\t${ratio >= 0.85 ? 'met' : 'not met'}`);
  console.log(`FIGURE\tnginx: an instance's peak memory under that load\t${Math.max(...peaks).toFixed(1)} MiB\t-\t-`);
} finally {
  await stack.stop();
}
