// Event throughput backend → page and call round trip, through the real
// window under Xvfb. Usage: node bench/bridge_window.mjs [build-bench]
//   (build with: cmake -S . -B build-bench -DNOLVI_BENCH=ON && cmake --build build-bench --target bench_bridge_window)
import { resolve } from 'node:path';
import { App } from '../tests/e2e/harness.mjs';

const buildDir = resolve(process.argv[2] ?? 'build-bench');
const bin = resolve(buildDir, 'bench/bench_bridge_window');
const CHUNK = 8192;
const COUNT = Number(process.env.COUNT ?? 6000);

async function throughput(extraArgs) {
  process.env.NOLVI_BIN = bin;
  const app = await App.startWith(bin, extraArgs);
  try {
    return await app.run(
      `const [count, chunk] = args;
       const bridge = window.__nolvi_bridge;
       const decode = Uint8Array.fromBase64 ? (s) => Uint8Array.fromBase64(s) :
         (s) => { const b = atob(s); const u = new Uint8Array(b.length); for (let i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); return u; };
       let bytes = 0, events = 0;
       let finish;
       const done = new Promise((r) => (finish = r));
       const unlisten = await bridge.listen('pty:data', (p) => {
         bytes += decode(p.dataB64).length;
         if (++events === count) finish();
       });
       const start = performance.now();
       await bridge.invoke('bench_emit', { count, bytes: chunk });
       await done;
       const ms = performance.now() - start;
       unlisten();
       // Round trip of a trivial call. The page's clock ticks in whole
       // milliseconds here, so each sample is the mean of 10 calls in a row.
       const times = [];
       for (let i = 0; i < 300; i++) {
         const t = performance.now();
         for (let j = 0; j < 10; j++) await bridge.invoke('bench_ping', {});
         times.push((performance.now() - t) / 10);
       }
       times.sort((a, b) => a - b);
       return { mbps: bytes / 1e6 / (ms / 1000), native: !!Uint8Array.fromBase64,
                median: times[times.length >> 1], p99: times[Math.floor(times.length * 0.99)] };`,
      [COUNT, CHUNK],
    );
  } finally {
    await app.close();
  }
}

const batched = await throughput(process.env.BATCH_BYTES ? [`--batch-bytes=${process.env.BATCH_BYTES}`] : []);
const perEvent = await throughput(['--per-event']);
console.log(`events of ${CHUNK} bytes, ${COUNT} per run (Uint8Array.fromBase64: ${batched.native})`);
console.log(`per-event evaluation (baseline): ${perEvent.mbps.toFixed(1)} MB/s`);
console.log(`batched transport:               ${batched.mbps.toFixed(1)} MB/s  (${(batched.mbps / perEvent.mbps).toFixed(2)}x baseline)`);
console.log(`call round trip (means of 10-call groups): median ${batched.median.toFixed(3)} ms, p99 ${batched.p99.toFixed(3)} ms`);
