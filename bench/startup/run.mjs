// Start-up benchmark: time from process start to the page's DOMContentLoaded,
// and the whole process tree's memory (PSS) once loaded, for our program and
// for WebKitGTK's own MiniBrowser loading the same page, alternately in one
// run. Uses the probe build (same host, a page that logs DOMContentLoaded).
// Our program runs with its start-up trace on (BRENWICK_TRACE_STARTUP=1),
// and the median of each phase is printed beside the total.
// BRENWICK_TRACE_STARTUP=0 leaves the trace off.
//   node bench/startup/run.mjs [runs]
// It measures the bench build, or the one in BUILD_DIR (bench/lib/build.mjs).
// BRENWICK_HARDWARE_ACCELERATION=never|default is handed to our program, to
// measure it with and without the GPU policy its own rule would choose.
// Both programs run in a desktop session's surroundings: a display with a
// window manager, and a session bus with the accessibility bus on it,
// started once before the runs as a desktop has them before any program.
// BENCH_SESSION_BUS=0 leaves the bus out, as the end-to-end tests run:
// then each program starts its own through dbus-launch, every run.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { useBenchBuild } from '../lib/build.mjs';

useBenchBuild(['brenwick-probe', 'brenwick_shell_gtk', 'brenwick_updater_module']);
const { startDisplay, makeHome, program, repoRoot, startSessionBus: startHarnessBus } =
  await import('../../tests/e2e/lib/harness.mjs');

const runs = Number(process.argv[2] || 7);
// BRENWICK_TRACE_STARTUP=0 measures our program without its trace (no
// phase table): what the trace itself costs.
const trace = process.env.BRENWICK_TRACE_STARTUP !== '0';
const minibrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const page = path.join(repoRoot, 'tests/e2e/fixtures/bridge_probe.html');

function children(pid) {
  const all = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) all.push(Number(entry));
    } catch { /* gone */ }
  }
  return all.flatMap((c) => [c, ...children(c)]);
}

function processName(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return 'gone'; }
}

// When a process started, in ms since boot (the kernel counts in ticks of
// 10 ms): for the helper processes' start against the program's.
function startedAt(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) * 10;
  } catch { return undefined; }
}

function pssKiB(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch { return 0; }
}

async function measure(command, args, env) {
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let loadedAt;
  const phases = {};
  let rest = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    if (loadedAt === undefined && chunk.includes('PROBE dom-content-loaded')) loadedAt = process.hrtime.bigint();
    rest += chunk;
    const lines = rest.split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const match = line.match(/^startup-trace ([\d.]+) ms (.+)$/);
      if (match && !(match[2] in phases)) phases[match[2]] = Number(match[1]);
    }
  });
  const deadline = Date.now() + 30000;
  while (loadedAt === undefined && Date.now() < deadline) await sleep(5);
  if (loadedAt === undefined) throw new Error(`${command}: no DOMContentLoaded`);
  await sleep(1500);  // let the page settle before reading memory
  const tree = [child.pid, ...children(child.pid)];
  // Each process's share, by its kind: the program itself, the web process,
  // the network process.
  const byKind = {};
  const helpers = {};
  for (const pid of tree) {
    const kind = pid === child.pid ? 'program' : processName(pid);
    byKind[kind] = (byKind[kind] ?? 0) + pssKiB(pid);
    if (pid !== child.pid) {
      const at = startedAt(pid) - startedAt(child.pid);
      if (!(kind in helpers) || at < helpers[kind]) helpers[kind] = at;
    }
  }
  const memory = Object.values(byKind).reduce((sum, kib) => sum + kib, 0);
  child.kill('SIGTERM');
  await new Promise((resolve) => child.on('exit', resolve));
  // The webview's helper processes go a moment later (and may still write
  // their caches): the next run and the cleanup wait for them.
  const goneBy = Date.now() + 10000;
  while (tree.some((pid) => existsSync(`/proc/${pid}`)) && Date.now() < goneBy) await sleep(20);
  return { ms: Number(loadedAt - started) / 1e6, mib: memory / 1024, phases, byKind, helpers };
}

// A session bus of the bench's own, and the accessibility bus a desktop
// session starts on it (GTK and WebKit ask for it at start-up).
async function startSessionBus() {
  const { address, stop } = await startHarnessBus();
  const a11y = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.a11y.Bus.GetAddress'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, timeout: 10000 });
  if (a11y.status !== 0) console.log(`no accessibility bus: ${a11y.stderr}`);
  return { address, stop };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const screen = await startDisplay();
const bus = process.env.BENCH_SESSION_BUS === '0' ? undefined : await startSessionBus();
const ours = [];
const peer = [];
try {
  for (let i = 0; i < runs; i += 1) {
    for (const which of i % 2 ? ['peer', 'ours'] : ['ours', 'peer']) {
      const home = makeHome();
      const env = {
        PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: screen.display, ...home.env,
        ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
      };
      if (which === 'ours') {
        const acceleration = process.env.BRENWICK_HARDWARE_ACCELERATION;
        ours.push(await measure(program('brenwick-probe'), [], {
          ...env, BRENWICK_PAGE_CONSOLE: '1', ...(trace ? { BRENWICK_TRACE_STARTUP: '1' } : {}), ...(acceleration ? { BRENWICK_HARDWARE_ACCELERATION: acceleration } : {}),
        }));
      } else {
        peer.push(await measure(minibrowser, ['--enable-write-console-messages-to-stdout=true',
          pathToFileURL(page).href], env));
      }
      home.remove();
    }
  }
} finally {
  bus?.stop();
  screen.stop();
}
const [oursMs, peerMs] = [median(ours.map((r) => r.ms)), median(peer.map((r) => r.ms))];
const [oursMiB, peerMiB] = [median(ours.map((r) => r.mib)), median(peer.map((r) => r.mib))];
// Each phase's median, in the order the phases came.
const order = [];
for (const run of ours) for (const name of Object.keys(run.phases)) if (!order.includes(name)) order.push(name);
order.sort((a, b) => median(ours.map((r) => r.phases[a] ?? Infinity)) - median(ours.map((r) => r.phases[b] ?? Infinity)));
console.log('phase (median ms since process start)');
for (const name of order) {
  const times = ours.map((r) => r.phases[name]).filter((t) => t !== undefined);
  console.log(`  ${median(times).toFixed(1).padStart(8)}  ${name}${times.length < ours.length ? ` (${times.length} of ${ours.length} runs)` : ''}`);
}
console.log(`session bus: ${bus ? 'the bench\'s own, with the accessibility bus' : 'none (each program starts its own)'}`);
console.log(`runs: ${runs}; ours ms ${ours.map((r) => r.ms.toFixed(0)).join(' ')}; MiniBrowser ms ${peer.map((r) => r.ms.toFixed(0)).join(' ')}`);
for (const [who, results] of [['ours', ours], ['MiniBrowser', peer]]) {
  const kinds = [...new Set(results.flatMap((r) => Object.keys(r.byKind)))].sort();
  console.log(`memory by process, ${who} (median MiB): ${kinds.map((k) => `${k} ${(median(results.map((r) => r.byKind[k] ?? 0)) / 1024).toFixed(1)}`).join('; ')}`);
  const helpers = [...new Set(results.flatMap((r) => Object.keys(r.helpers)))].sort();
  console.log(`helper processes started, ${who} (median ms after the program, 10 ms steps): ${helpers.map((k) => `${k} ${median(results.map((r) => r.helpers[k] ?? Infinity))}`).join('; ')}`);
}
console.log(`startup-memory: ${oursMiB.toFixed(1)} MiB vs MiniBrowser ${peerMiB.toFixed(1)} MiB = ${(oursMiB / peerMiB).toFixed(2)}x`);
console.log(`startup: ${oursMs.toFixed(0)} ms vs MiniBrowser ${peerMs.toFixed(0)} ms = ${(oursMs / peerMs).toFixed(2)}x`);
