// Login links and the single instance, on the real program (probe page)
// under Xvfb: command-line delivery, hand-over by later launches, the
// window brought forward, crash recovery and the scheme registration.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, copyFileSync, mkdirSync, symlinkSync, existsSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, windowState, x11, waitUntil, program, buildDir,
} from './lib/harness.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const probeEnv = { BRENWICK_PAGE_CONSOLE: '1' };

async function startPrimary(home, args = []) {
  const run = launch({ name: 'brenwick-probe', args, home, display: screen.display, extraEnv: probeEnv });
  await run.waitForProbe('ready');
  return run;
}

async function laterLaunch(home, args, extraEnv = {}) {
  const started = Date.now();
  const run = launch({ name: 'brenwick-probe', args, home, display: screen.display, extraEnv: { ...probeEnv, ...extraEnv } });
  const { code } = await run.exited;
  return { code, ms: Date.now() - started, run };
}

test('a login link on the first command line reaches the page about a second after start', async () => {
  const home = makeHome();
  const started = Date.now();
  const run = launch({
    name: 'brenwick-probe', args: ['quillo://login?memNo=7', 'quillo://login?memNo=8&x=1?ignored', 'quillo://other?a=1'],
    home, display: screen.display, extraEnv: probeEnv,
  });
  try {
    await waitUntil(() => run.probes('deep-link').length >= 2, { what: 'two deliveries', timeout: 20000 });
    assert.ok(Date.now() - started >= 1000, 'not before one second');
    assert.deepEqual(run.probes('deep-link').sort(), ['memNo=7', 'memNo=8&x=1']);
    const argsLine = run.stdout.find((l) => l.startsWith('명령줄 인자: '));
    // Every line shows the program's links with their values masked.
    assert.equal(argsLine, `명령줄 인자: ["${program('brenwick-probe')}", "quillo://login?memNo=***", "quillo://login?memNo=***&x=***", "quillo://other?a=***"]`);
    assert.deepEqual(run.stdout.filter((l) => l.startsWith('딥링크 발견: ')), [
      '딥링크 발견: quillo://login?memNo=***', '딥링크 발견: quillo://login?memNo=***&x=***',
      '딥링크 발견: quillo://other?a=***']);
    // The cleanup lines come first, then the command-line lines.
    assert.ok(run.stdout.indexOf('🧹 캐시 정리 완료') < run.stdout.indexOf(argsLine));
  } finally {
    await run.stop();
    home.remove();
  }
});

test('a later launch hands its login link over, exits 0 without a window, and the page gets the query at once', async () => {
  const home = makeHome();
  const primary = await startPrimary(home);
  try {
    const windowsBefore = x11(screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$']).trim().split('\n');
    const later = await laterLaunch(home, ["quillo://login?memNo=42&memName=%EA%B9%80'\\"]);
    assert.equal(later.code, 0);
    assert.equal(later.run.stdout.length, 0, 'the later launch runs no cleanup and logs nothing');
    await waitUntil(() => primary.probes('deep-link').includes("memNo=42&memName=%EA%B9%80'\\"), { what: 'delivery' });
    const line = primary.stdout.find((l) => l.startsWith('단일 인스턴스: 새 인스턴스 시도, args: '));
    assert.ok(line.includes('"quillo://login?memNo=***&memName=***"'), line);
    assert.ok(!line.includes('42'), line);
    const windowsAfter = x11(screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$']).trim().split('\n');
    assert.deepEqual(windowsAfter, windowsBefore);
  } finally {
    await primary.stop();
    home.remove();
  }
});

// The dynamic linker's own account (LD_DEBUG=files) of every library the
// later launch loads, linked or opened at run time: only the C and C++
// runtimes. GLib, ICU and the log's libraries load in the running instance,
// when something there needs them.
test('a later launch loads only the C and C++ runtimes', async () => {
  const home = makeHome();
  const primary = await startPrimary(home);
  try {
    const later = await laterLaunch(home, ['quillo://login?memNo=43'], { LD_DEBUG: 'files' });
    assert.equal(later.code, 0);
    const loaded = new Set(later.run.stderr.map((l) => /\bfile=(\S+)/.exec(l)?.[1]).filter(Boolean));
    assert.deepEqual([...loaded].sort(), ['libc.so.6', 'libgcc_s.so.1', 'libm.so.6', 'libstdc++.so.6']);
    await waitUntil(() => primary.probes('deep-link').includes('memNo=43'), { what: 'delivery' });
  } finally {
    await primary.stop();
    home.remove();
  }
});

test('a later launch restores and focuses a minimized main window', async () => {
  const home = makeHome();
  const primary = await startPrimary(home);
  try {
    const id = await findWindow(screen.display, '브렌윅');
    x11(screen.display, 'xdotool', ['windowminimize', id]);
    await waitUntil(() => windowState(screen.display, id).includes('_NET_WM_STATE_HIDDEN'), { what: 'minimized' });
    const later = await laterLaunch(home, []);
    assert.equal(later.code, 0);
    await waitUntil(() => !windowState(screen.display, id).includes('_NET_WM_STATE_HIDDEN'), { what: 'restored' });
    await waitUntil(() => x11(screen.display, 'xdotool', ['getactivewindow']).trim() === id, { what: 'focused' });
  } finally {
    await primary.stop();
    home.remove();
  }
});

test('a burst of 50 later launches delivers all 50 queries and the running instance stays up', async () => {
  const home = makeHome();
  const primary = await startPrimary(home);
  try {
    const launches = [];
    for (let i = 0; i < 50; i += 1) launches.push(laterLaunch(home, [`quillo://login?memNo=${i}`]));
    const results = await Promise.all(launches);
    assert.deepEqual(results.map((r) => r.code), Array(50).fill(0));
    await waitUntil(() => primary.probes('deep-link').length >= 50, { what: '50 deliveries', timeout: 30000 });
    assert.deepEqual(primary.probes('deep-link').sort(), Array.from({ length: 50 }, (_, i) => `memNo=${i}`).sort());
    assert.equal(primary.child.exitCode, null);
  } finally {
    await primary.stop();
    home.remove();
  }
});

test('after the running instance is killed, the next launch starts as a new running instance', async () => {
  const home = makeHome();
  const first = await startPrimary(home);
  first.child.kill('SIGKILL');
  await first.exited;
  const second = await startPrimary(home, ['quillo://login?memNo=5']);
  try {
    await waitUntil(() => second.probes('deep-link').includes('memNo=5'), { what: 'delivery in the new instance' });
  } finally {
    await second.stop();
    home.remove();
  }
});

test('the scheme is registered the freedesktop way and rewritten when started from another folder', async () => {
  const home = makeHome();
  const entry = path.join(home.env.XDG_DATA_HOME, 'applications', 'net.velmora.brenwick.desktop');
  const mimeapps = path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list');
  let run = await startPrimary(home);
  await waitUntil(() => existsSync(entry), { what: 'desktop entry' });
  assert.match(readFileSync(entry, 'utf8'), new RegExp(`^Exec=${program('brenwick-probe').replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} %u$`, 'm'));
  assert.match(readFileSync(entry, 'utf8'), /^MimeType=x-scheme-handler\/quillo;$/m);
  assert.match(readFileSync(mimeapps, 'utf8'), /^x-scheme-handler\/quillo=net\.velmora\.brenwick\.desktop$/m);
  await run.stop();

  // The same program in another folder, with its modules beside it.
  const moved = path.join(home.root, 'moved');
  mkdirSync(moved);
  copyFileSync(program('brenwick-probe'), path.join(moved, 'brenwick-probe'));
  for (const module of ['brenwick-shell-gtk.so', 'brenwick-updater.so']) {
    symlinkSync(path.join(buildDir, module), path.join(moved, module));
  }
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: screen.display, ...home.env, ...probeEnv };
  const { launched } = await import('./lib/harness.mjs');
  run = new launched(path.join(moved, 'brenwick-probe'), [], env);
  try {
    await run.waitForProbe('ready');
    await waitUntil(() => readFileSync(entry, 'utf8').includes(`Exec=${moved}/brenwick-probe %u`), { what: 'rewritten entry' });
  } finally {
    await run.stop();
    home.remove();
  }
});
