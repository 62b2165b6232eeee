// Memory benchmark: the proportional set size (PSS) of our program's whole
// process tree once its page has loaded — the program, WebKit's web process
// and its network process — against WebKitGTK's own MiniBrowser showing the
// same page, read from /proc/<pid>/smaps_rollup. It also prints where the
// memory goes: per process, the mappings that cost most (a library by its
// file, anonymous memory as "[anon]", the heap as "[heap]"), from
// /proc/<pid>/smaps, as the median over the runs. PSS shares a library's
// pages among every process on the machine that maps them, so other WebKit
// programs running meanwhile lower both sides' figures; each side's private
// memory (USS: pages no other process maps) is printed beside it, which
// they do not move.
//   node bench/memory/run.mjs [runs]
// It measures the bench build, or the one in BUILD_DIR (bench/lib/build.mjs).
// Both programs run as in bench/startup/run.mjs: a display with a window
// manager and a session bus with the accessibility bus on it
// (BENCH_SESSION_BUS=0 leaves the bus out).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { useBenchBuild } from '../lib/build.mjs';

useBenchBuild(['brenwick-probe', 'brenwick_shell_gtk', 'brenwick_updater_module']);
const { startDisplay, makeHome, program, repoRoot, startSessionBus } =
  await import('../../tests/e2e/lib/harness.mjs');

const runs = Number(process.argv[2] || 3);
// Our launcher window opens maximized, as large as the bench's screen, and
// the memory that draws it grows with its area (the view's backing store,
// the window's shared-memory image: about 8 MiB each at 1920x1080).
// MiniBrowser opens a smaller window; BENCH_PEER_WINDOW=screen opens it
// full screen, the same area as ours, for a comparison of equal windows.
const peerWindow = process.env.BENCH_PEER_WINDOW === 'screen' ? ['--full-screen'] : [];
if (peerWindow.length) console.error('memory: MiniBrowser full screen (BENCH_PEER_WINDOW=screen)');
const shown = Number(process.env.BENCH_MAPPINGS || 12);
const minibrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const page = path.join(repoRoot, 'tests/e2e/fixtures/bridge_probe.html');

function descendants(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry));
    } catch { /* gone */ }
  }
  return found.flatMap((c) => [c, ...descendants(c)]);
}

function processName(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return 'gone'; }
}

// PSS in KiB of each mapping's name: a file by its base name, anonymous
// memory (no name) as "[anon]", and the kernel's own names ("[heap]",
// "[stack]", "/memfd:…" as "[memfd]").
function mappings(pid) {
  let text;
  try { text = readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return {}; }
  const byName = {};
  let name = '[anon]';
  for (const line of text.split('\n')) {
    const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/);
    if (header) {
      const file = header[1].trim();
      if (file === '') name = '[anon]';
      else if (file.startsWith('/memfd:')) name = '[memfd]';
      else if (file.startsWith('[')) name = file;
      else name = path.basename(file.replace(/ \(deleted\)$/, ''));
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+) kB/);
    if (pss) byName[name] = (byName[name] ?? 0) + Number(pss[1]);
  }
  return byName;
}

// The process's PSS and its private memory (USS), in KiB.
function rollup(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    return { pss: field('Pss'), uss: field('Private_Clean') + field('Private_Dirty') };
  } catch { return { pss: 0, uss: 0 }; }
}

// Starts the program, waits for its page's DOMContentLoaded and a moment to
// settle, reads each process of its tree by kind and ends it.
async function measure(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let loaded = false;
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { if (chunk.includes('PROBE dom-content-loaded')) loaded = true; });
  const deadline = Date.now() + 30000;
  while (!loaded && Date.now() < deadline) await sleep(5);
  if (!loaded) throw new Error(`${command}: no DOMContentLoaded`);
  await sleep(1500);
  const tree = [child.pid, ...descendants(child.pid)];
  const byKind = {};
  const maps = {};
  let uss = 0;
  for (const pid of tree) {
    const kind = pid === child.pid ? 'program' : processName(pid);
    const { pss, uss: privateKiB } = rollup(pid);
    byKind[kind] = (byKind[kind] ?? 0) + pss;
    uss += privateKiB;
    const own = (maps[kind] ??= {});
    for (const [name, kib] of Object.entries(mappings(pid))) own[name] = (own[name] ?? 0) + kib;
  }
  child.kill('SIGTERM');
  await new Promise((resolve) => child.on('exit', resolve));
  const goneBy = Date.now() + 10000;
  while (tree.some((pid) => existsSync(`/proc/${pid}`)) && Date.now() < goneBy) await sleep(20);
  return { kib: Object.values(byKind).reduce((a, b) => a + b, 0), uss, byKind, maps };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const mib = (kib) => (kib / 1024).toFixed(1);

const screen = await startDisplay();
let bus;
if (process.env.BENCH_SESSION_BUS !== '0') {
  bus = await startSessionBus();
  // A desktop session has the accessibility bus up before any program.
  spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
    'org.a11y.Bus.GetAddress'], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, timeout: 10000 });
}
const results = { ours: [], MiniBrowser: [] };
try {
  for (let i = 0; i < runs; i += 1) {
    for (const which of i % 2 ? ['MiniBrowser', 'ours'] : ['ours', 'MiniBrowser']) {
      const home = makeHome();
      const env = {
        PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: screen.display, ...home.env,
        ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}),
      };
      results[which].push(which === 'ours'
        ? await measure(program('brenwick-probe'), [], { ...env, BRENWICK_PAGE_CONSOLE: '1' })
        : await measure(minibrowser, [...peerWindow, '--enable-write-console-messages-to-stdout=true', pathToFileURL(page).href], env));
      home.remove();
    }
  }
} finally {
  bus?.stop();
  screen.stop();
}
for (const [who, list] of Object.entries(results)) {
  const kinds = [...new Set(list.flatMap((r) => Object.keys(r.byKind)))].sort();
  console.log(`${who}: ${mib(median(list.map((r) => r.kib)))} MiB (private ${mib(median(list.map((r) => r.uss)))} MiB); by process: ${kinds.map((k) => `${k} ${mib(median(list.map((r) => r.byKind[k] ?? 0)))}`).join('; ')}`);
  for (const kind of kinds) {
    const names = [...new Set(list.flatMap((r) => Object.keys(r.maps[kind] ?? {})))];
    const costs = names.map((n) => [n, median(list.map((r) => r.maps[kind]?.[n] ?? 0))]).sort((a, b) => b[1] - a[1]);
    console.log(`  ${kind}: ${costs.slice(0, shown).map(([n, kib]) => `${n} ${mib(kib)}`).join(', ')}`);
  }
}
const [ours, peer] = [median(results.ours.map((r) => r.kib)), median(results.MiniBrowser.map((r) => r.kib))];
const [oursUss, peerUss] = [median(results.ours.map((r) => r.uss)), median(results.MiniBrowser.map((r) => r.uss))];
console.log(`private memory: ${mib(oursUss)} MiB vs MiniBrowser ${mib(peerUss)} MiB = ${(oursUss / peerUss).toFixed(2)}x`);
console.log(`memory: ${mib(ours)} MiB vs MiniBrowser ${mib(peer)} MiB = ${(ours / peer).toFixed(2)}x`);
