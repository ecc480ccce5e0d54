// Round trip of a no-op command through the bridge, measured in the page, against the bare
// script message channel (a post the host refuses at once) in the same run.
//   VELMORA_BINARY=<program> node bridge-bench.mjs
import { startProgram } from './session.mjs';

const { browser, stop } = await startProgram(process.env.VELMORA_BINARY);
try {
  await browser.waitUntil(async () => browser.execute(() => !!window.velmoraHost), { timeout: 10000 });
  const result = await browser.executeAsync((done) => {
    // Timers in the page are coarse; each sample is the mean of a small batch of sequential calls.
    const batch = 25;
    const samples = 300;
    const channel = window.webkit.messageHandlers.velmora;
    const bareCall = () => channel.postMessage({});
    const bridgeCall = () => window.velmoraHost.invoke('app_api_env', {});
    async function batchOf(call) {
      const t0 = performance.now();
      for (let i = 0; i < batch; i++) await call();
      return (performance.now() - t0) / batch;
    }
    (async () => {
      for (let i = 0; i < 20; i++) await bareCall(), await bridgeCall();
      // Interleaved, so load from elsewhere on the machine falls on both sides alike.
      const bare = [];
      const bridge = [];
      for (let s = 0; s < samples; s++) {
        bare.push(await batchOf(bareCall));
        bridge.push(await batchOf(bridgeCall));
      }
      const up = (a, b) => a - b;
      done({ bare: bare.sort(up), bridge: bridge.sort(up) });
    })().catch((e) => done({ error: String(e) }));
  });
  if (result.error) throw new Error(result.error);
  const pick = (xs, q) => xs[Math.min(xs.length - 1, Math.floor(q * xs.length))];
  const fmt = (x) => x.toFixed(3);
  const m = pick(result.bridge, 0.5);
  const p99 = pick(result.bridge, 0.99);
  const bm = pick(result.bare, 0.5);
  const bp99 = pick(result.bare, 0.99);
  console.log(`bridge round trip (app_api_env): median ${fmt(m)} ms, p99 ${fmt(p99)} ms (target median < 0.5 ms)`);
  console.log(`bare channel post:               median ${fmt(bm)} ms, p99 ${fmt(bp99)} ms`);
  console.log(`ratio (median): ${(m / bm).toFixed(2)}x`);
  console.log(`FIGURE\tbridge round trip of a no-op command (median)\t${fmt(m)} ms\t< 0.5 ms\t${m < 0.5 ? 'met' : 'not met'}`);
} finally {
  await stop();
}
