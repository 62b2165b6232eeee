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

test('the trace names every phase once, in order, and costs nothing when off', async () => {
  const home = makeHome();
  const run = launch({ home, display: screen.display, extraEnv: { BRENWICK_TRACE_STARTUP: '1' } });
  try {
    await findWindow(screen.display, '브렌윅');
    await waitUntil(() => ['DOMContentLoaded', 'first paint'].every((p) => traced(run).some((t) => t.phase === p)),
      { what: 'the page phases', timeout: 30000 });
    const phases = traced(run);
    const names = phases.map((t) => t.phase);
    assert.equal(new Set(names).size, names.length, `a phase came twice: ${names}`);
    // Up to the page's commit the order is fixed; the page's own two
    // phases come after it in either order.
    assert.deepEqual(names.slice(0, 11), [
      'main entered', 'single-instance decided', 'updater module loaded', 'shell module loaded',
      'toolkit initialised', 'web context ready', 'window created', 'setup step begun',
      'setup step ended', 'page committed', names[10],
    ]);
    assert.deepEqual(new Set(names.slice(10)), new Set(['DOMContentLoaded', 'first paint']));
    for (let i = 1; i < phases.length; i += 1) {
      assert.ok(phases[i].ms >= phases[i - 1].ms, `${names[i]} before ${names[i - 1]}`);
    }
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
