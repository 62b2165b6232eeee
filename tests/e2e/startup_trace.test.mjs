// The start-up trace (BRENWICK_TRACE_STARTUP=1): one line per phase on
// standard error, with the time since the process started, in the order the
// program passes them; nothing without the variable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDisplay, makeHome, launch, findWindow, x11, waitUntil } from './lib/harness.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const traced = (run) => run.stderr
  .map((l) => l.match(/^startup-trace (\d+\.\d) ms (.+)$/))
  .filter(Boolean)
  .map((m) => ({ ms: Number(m[1]), phase: m[2] }));

test('the trace names every phase once, in order, and costs nothing when off; the window gets the logo after the page', async () => {
  const home = makeHome();
  const run = launch({ home, display: screen.display, extraEnv: { BRENWICK_TRACE_STARTUP: '1' } });
  try {
    const window = await findWindow(screen.display, '브렌윅');
    await waitUntil(() => ['DOMContentLoaded', 'first paint'].every((p) => traced(run).some((t) => t.phase === p)),
      { what: 'the page phases', timeout: 30000 });
    // The logo comes once the loop is idle, to the window already shown.
    await waitUntil(() => /_NET_WM_ICON\(CARDINAL\) =\s*Icon \(128 x 128\)/.test(x11(screen.display, 'xprop', ['-id', window, '_NET_WM_ICON'])),
      { what: 'the logo as the window icon' });
    const phases = traced(run);
    const names = phases.map((t) => t.phase);
    assert.equal(new Set(names).size, names.length, `a phase came twice: ${names}`);
    // The main thread's phases up to the window come in a fixed order;
    // the setup step runs beside the loop on a thread of its own (the
    // updater module first), while the page loads.
    assert.deepEqual(names.slice(0, 8), [
      'main entered', 'single-instance decided', 'shell module loaded', 'toolkit initialised',
      'web context ready', 'main view made', 'web process launched', 'window created',
    ]);
    assert.deepEqual(new Set(names.slice(8)), new Set([
      'updater module loaded', 'setup step begun', 'setup step ended',
      'page load started', 'page committed', 'DOMContentLoaded', 'first paint',
    ]));
    const at = Object.fromEntries(phases.map((t) => [t.phase, t.ms]));
    const inOrder = (sequence) => {
      for (let i = 1; i < sequence.length; i += 1) {
        assert.ok(at[sequence[i]] >= at[sequence[i - 1]], `${sequence[i]} before ${sequence[i - 1]}`);
      }
    };
    inOrder(names.slice(0, 8));
    inOrder(['window created', 'updater module loaded', 'setup step begun', 'setup step ended']);
    inOrder(['window created', 'page load started', 'page committed', 'DOMContentLoaded']);
    inOrder(['page committed', 'first paint']);
    assert.ok(phases[0].ms >= 0 && phases[0].ms < 10000, `main entered at ${phases[0].ms} ms`);
    // The setup step's log lines keep their order.
    await run.waitForLine('🧹 캐시 정리 완료');
    assert.deepEqual(run.stdout.slice(0, 2), ['🧹 캐시 정리 시작...', '🧹 캐시 정리 완료']);
    x11(screen.display, 'wmctrl', ['-c', '브렌윅']);
    assert.equal((await run.exited).code, 0);
  } finally {
    await run.stop();
  }

  const quiet = launch({ home, display: screen.display });
  try {
    await findWindow(screen.display, '브렌윅');
    await quiet.waitForLine('🧹 캐시 정리 완료');
    assert.deepEqual(traced(quiet), []);
    x11(screen.display, 'wmctrl', ['-c', '브렌윅']);
    await quiet.exited;
  } finally {
    await quiet.stop();
    home.remove();
  }
});
