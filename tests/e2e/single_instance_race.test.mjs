// Two first launches at the same moment, on the real program (probe page)
// under Xvfb: each time exactly one becomes the running instance with one
// window, the other hands its arguments over and exits 0, and the page gets
// both login links. BRENWICK_RACE_TRIALS sets the number of trials (5).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startDisplay, makeHome, launch, waitUntil, program } from './lib/harness.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const trials = Number.parseInt(process.env.BRENWICK_RACE_TRIALS || '5', 10);
const probeEnv = { BRENWICK_PAGE_CONSOLE: '1' };

// The visible main windows. xdotool's complaints about windows that close
// while it searches are left out of the test's output.
function visibleMainWindows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$'], {
      env: { ...process.env, DISPLAY: screen.display }, stdio: ['ignore', 'pipe', 'ignore'],
    }).toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}

// A login link as the program's log lines show it: every value masked.
const masked = (link) => link.replace(/=[^&]*/g, '=***');

// The process that made window `id` (its _NET_WM_PID).
function windowProcess(id) {
  return Number(execFileSync('xdotool', ['getwindowpid', id], { env: { ...process.env, DISPLAY: screen.display } })
    .toString().trim());
}

test(`two simultaneous first launches give one running instance with both argument lists (${trials} trials)`, async () => {
  assert.ok(trials >= 1, 'BRENWICK_RACE_TRIALS must be a positive number');
  for (let trial = 0; trial < trials; trial += 1) {
    const home = makeHome();
    const argsOf = { a: [`quillo://login?memNo=a${trial}`], b: [`quillo://login?memNo=b${trial}`] };
    // Spawned back to back, before either has run a line of its own.
    const runs = {
      a: launch({ name: 'brenwick-probe', args: argsOf.a, home, display: screen.display, extraEnv: probeEnv }),
      b: launch({ name: 'brenwick-probe', args: argsOf.b, home, display: screen.display, extraEnv: probeEnv }),
    };
    const exited = { a: null, b: null };
    for (const key of ['a', 'b']) runs[key].exited.then((status) => { exited[key] = status; });
    try {
      // One of them hands over and ends; two running instances never do.
      const ended = await waitUntil(() => ['a', 'b'].find((k) => exited[k] !== null),
        { what: `trial ${trial}: a launch that handed over`, timeout: 30000 });
      const kept = ended === 'a' ? 'b' : 'a';
      assert.deepEqual(exited[ended], { code: 0, signal: null }, `trial ${trial}: the later launch exits 0`);
      assert.equal(runs[ended].stdout.length, 0, `trial ${trial}: the later launch logs nothing`);
      const primary = runs[kept];
      await primary.waitForProbe('ready', 30000);
      assert.equal(exited[kept], null, `trial ${trial}: the running instance stays up`);

      // Its own link (from its command line) and the other's (handed over).
      const queries = [`memNo=${kept}${trial}`, `memNo=${ended}${trial}`];
      await waitUntil(() => queries.every((q) => primary.probes('deep-link').includes(q)),
        { what: `trial ${trial}: both deliveries`, timeout: 30000 });
      // The log lines show the links with their values masked; which link
      // is whose the page's reports above tell.
      const own = primary.stdout.find((l) => l.startsWith('명령줄 인자: '));
      assert.equal(own, `명령줄 인자: ["${program('brenwick-probe')}", "${masked(argsOf[kept][0])}"]`);
      const received = primary.stdout.find((l) => l.startsWith('단일 인스턴스: 새 인스턴스 시도, args: '));
      assert.ok(received && received.includes(masked(argsOf[ended][0])), `trial ${trial}: ${received}`);

      // By now both links have reached the page, so its window is up: the
      // only main window there is, and the running instance's own.
      const windows = await waitUntil(() => { const found = visibleMainWindows(); return found.length ? found : undefined; },
        { what: `trial ${trial}: the window` });
      assert.deepEqual(windows.map(windowProcess), [primary.child.pid], `trial ${trial}: one window, the running instance's`);
    } finally {
      await Promise.all([runs.a.stop(), runs.b.stop()]);
      await waitUntil(() => visibleMainWindows().length === 0, { what: `trial ${trial}: windows closed` });
      home.remove();
    }
  }
});
