// How the webview draws where there is no GPU render node to draw with (a
// virtual display, a container): WebKit's DMA-BUF renderer is turned off for
// the program's own web processes, unless the environment already says, or
// BRENWICK_HARDWARE_ACCELERATION=default leaves the choice to WebKit. Where
// this machine has a render node the program may open, it is never turned
// off. The web process shows what it was given.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readdirSync, readFileSync } from 'node:fs';
import { startDisplay, makeHome, launch, waitUntil } from './lib/harness.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

function hasUsableRenderNode() {
  let names = [];
  try { names = readdirSync('/dev/dri'); } catch { return false; }
  return names.filter((n) => n.startsWith('renderD')).some((n) => {
    try { closeSync(openSync(`/dev/dri/${n}`, 'r+')); return true; } catch { return false; }
  });
}

function webProcessEnvironment(pid) {
  let children = [];
  try {
    children = execFileSync('pgrep', ['-P', String(pid), '-x', 'WebKitWebProces']).toString().trim().split('\n').filter(Boolean);
  } catch { return undefined; }
  if (!children.length) return undefined;
  try {
    return Object.fromEntries(readFileSync(`/proc/${children[0]}/environ`, 'utf8').split('\0').filter(Boolean)
      .map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
  } catch { return undefined; }
}

test('without a render node the DMA-BUF renderer is off unless the environment or the override says otherwise', async (t) => {
  const gpu = hasUsableRenderNode();
  const cases = [
    { name: 'the rule', env: {}, expected: gpu ? undefined : '1' },
    { name: 'forced never', env: { BRENWICK_HARDWARE_ACCELERATION: 'never' }, expected: '1' },
    { name: 'WebKit default', env: { BRENWICK_HARDWARE_ACCELERATION: 'default' }, expected: undefined },
    { name: 'the user chose', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }, expected: '0' },
  ];
  for (const { name, env, expected } of cases) {
    await t.test(name, async () => {
      const home = makeHome();
      const run = launch({ home, display: screen.display, extraEnv: env });
      try {
        await run.waitForLine('명령줄 인자: ', { timeout: 30000 });
        const seen = await waitUntil(() => webProcessEnvironment(run.child.pid), { what: 'the web process', timeout: 30000 });
        assert.equal(seen.WEBKIT_DISABLE_DMABUF_RENDERER, expected);
      } finally {
        await run.stop();
        home.remove();
      }
    });
  }
});
