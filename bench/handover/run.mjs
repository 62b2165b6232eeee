// Hand-over benchmark: how long a later launch takes from exec to exit while
// an instance is running, for our program (a login link handed over through
// the single-instance socket) and for Chromium, whose process singleton does
// the same job (lock, socket, acknowledgement). Both running instances stay
// up on one display; the later launches alternate, so both see the same
// machine load, and each starts once the machine is idle again.
//   node bench/handover/run.mjs [launches]
// It measures the bench build, or the one in BUILD_DIR (bench/lib/build.mjs).
import { spawn } from 'node:child_process';
import { existsSync, lstatSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { useBenchBuild } from '../lib/build.mjs';

useBenchBuild(['brenwick', 'brenwick_shell_gtk', 'brenwick_updater_module']);
const { startDisplay, makeHome, launch, program, waitUntil } = await import('../../tests/e2e/lib/harness.mjs');

const launches = Number(process.argv[2] || 21);
const chromium = '/usr/lib/chromium/chromium';

if (!existsSync(program('brenwick'))) {
  console.error(`handover: ${program('brenwick')} not built`);
  process.exit(1);
}

// Milliseconds from spawn to exit; fails on a non-zero status.
async function timeLaunch(file, args, env) {
  const started = process.hrtime.bigint();
  const child = spawn(file, args, { env, stdio: 'ignore' });
  const code = await new Promise((resolve) => child.on('exit', (c) => resolve(c)));
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (code !== 0) throw new Error(`${path.basename(file)} later launch exited ${code}`);
  return ms;
}

function chromiumArgs(profile) {
  return ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--disable-gpu',
    `--user-data-dir=${profile}`];
}

// The machine's CPU time so far, busy and all, from /proc/stat.
function cpuTimes() {
  const fields = readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/).slice(1).map(Number);
  const all = fields.reduce((sum, t) => sum + t, 0);
  return { busy: all - fields[3] - fields[4], all };
}

// Waits (at most 5 s) until the machine has been nearly idle for 300 ms: a
// running instance may still be handling the last hand-over (Chromium opens
// a tab), and a launch measured meanwhile would pay for it.
async function settle() {
  const deadline = Date.now() + 5000;
  let before = cpuTimes();
  while (Date.now() < deadline) {
    await sleep(300);
    const now = cpuTimes();
    const busy = (now.busy - before.busy) / Math.max(1, now.all - before.all);
    before = now;
    if (busy < 0.1) return;
  }
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const screen = await startDisplay();
const ourHome = makeHome();
const peerHome = makeHome();
const ourEnv = { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: screen.display, ...ourHome.env };
const peerEnv = { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: screen.display, ...peerHome.env };
const profile = path.join(peerHome.root, 'chromium');
const primary = launch({ args: [], home: ourHome, display: screen.display });
const peerPrimary = spawn(chromium, [...chromiumArgs(profile), 'about:blank'], { env: peerEnv, stdio: 'ignore' });
const ours = [];
const peer = [];
try {
  await primary.waitForLine('명령줄 인자: ', { timeout: 30000 });
  await waitUntil(() => {
    try { return lstatSync(path.join(profile, 'SingletonSocket')).isSymbolicLink(); } catch { return false; }
  }, { timeout: 30000, what: 'Chromium singleton socket' });
  await sleep(2000);  // let both settle after start-up
  for (let i = 0; i < launches; i += 1) {
    for (const which of i % 2 ? ['peer', 'ours'] : ['ours', 'peer']) {
      if (which === 'ours') {
        ours.push(await timeLaunch(program('brenwick'), [`quillo://login?memNo=${i}`], ourEnv));
      } else {
        peer.push(await timeLaunch(chromium, [...chromiumArgs(profile), `about:blank#${i}`], peerEnv));
      }
      await settle();
    }
  }
  const handled = primary.stdout.filter((l) => l.startsWith('단일 인스턴스: 새 인스턴스 시도')).length;
  if (handled !== launches) throw new Error(`running instance handled ${handled} of ${launches} hand-overs`);
} finally {
  await primary.stop();
  peerPrimary.kill('SIGTERM');
  await new Promise((resolve) => (peerPrimary.exitCode !== null ? resolve() : peerPrimary.on('exit', resolve)));
  screen.stop();
  ourHome.remove();
  peerHome.remove();
}
const [oursMs, peerMs] = [median(ours), median(peer)];
console.log(`launches: ${launches}; ours ms ${ours.map((t) => t.toFixed(1)).join(' ')}`);
console.log(`Chromium ms ${peer.map((t) => t.toFixed(1)).join(' ')}`);
console.log(`handover: ${oursMs.toFixed(1)} ms vs Chromium ${peerMs.toFixed(1)} ms = ${(oursMs / peerMs).toFixed(2)}x`);
