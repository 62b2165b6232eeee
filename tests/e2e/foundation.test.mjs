// The program's start, window, cleanup, exit status and bridge isolation,
// on the real binary under Xvfb with a window manager.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, windowState, windowGeometry, x11, waitUntil, repoRoot,
  buildVersion,
} from './lib/harness.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

// Closes the window as its close button does and waits for the exit and
// for the end of what the program wrote. A toolkit assertion (a handle used
// after its widget was destroyed) fails the test: the program ends with the
// window, and it should end cleanly.
// Closes the main window as the window manager's close button does, or
// destroys its X window from outside (`xdotool windowclose`, as xkill does).
async function closeAndWait(run, display, { fromOutside = false } = {}) {
  if (fromOutside) {
    x11(display, 'xdotool', ['windowclose', await findWindow(display, '브렌윅')]);
  } else {
    x11(display, 'wmctrl', ['-c', '브렌윅']);
  }
  const exit = await run.exited;
  if (!run.child.stderr.closed) await new Promise((resolve) => run.child.stderr.once('close', resolve));
  const warnings = run.stderr.filter((line) => /\b(Gdk|Gtk|GLib(-\w+)?)-CRITICAL\b/.test(line));
  assert.deepEqual(warnings, [], 'the toolkit reported a failed assertion');
  return exit;
}

test('the main window opens maximized, restores to 1400 x 900 centred, and exit is 0 once it closes', async () => {
  const home = makeHome();
  const run = launch({ home, display: screen.display });
  try {
    const id = await findWindow(screen.display, '브렌윅');
    await waitUntil(() => windowState(screen.display, id).includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
      { what: 'maximized state' });
    assert.match(windowState(screen.display, id), /_NET_WM_STATE_MAXIMIZED_VERT/);

    x11(screen.display, 'wmctrl', ['-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz']);
    const restored = await waitUntil(() => {
      const g = windowGeometry(screen.display, id);
      return g.WIDTH === 1400 && g.HEIGHT === 900 ? g : undefined;
    }, { what: 'restored size' });
    // Centred on the 1920 x 1080 screen, give or take the frame's decorations.
    assert.ok(Math.abs(restored.X + 700 - 960) <= 40, `x ${restored.X}`);
    assert.ok(Math.abs(restored.Y + 450 - 540) <= 40, `y ${restored.Y}`);
    const hints = x11(screen.display, 'xprop', ['-id', id, 'WM_NORMAL_HINTS']);
    assert.match(hints, /minimum size: 800 by 600/);

    const { code } = await closeAndWait(run, screen.display);
    assert.equal(code, 0);
  } finally {
    await run.stop();
    home.remove();
  }
});

test('a main window destroyed from outside ends the program with 0 and no failed assertion of the toolkit', async () => {
  const home = makeHome();
  // The page has been drawn: its view holds the window's frame clock.
  const run = launch({ home, display: screen.display, extraEnv: { BRENWICK_TRACE_STARTUP: '1' } });
  try {
    await findWindow(screen.display, '브렌윅');
    await run.waitForLine('first paint', { stream: 'stderr' });
    const { code } = await closeAndWait(run, screen.display, { fromOutside: true });
    assert.equal(code, 0);
  } finally {
    await run.stop();
    home.remove();
  }
});

test('start-up cleanup logs only start and end when neither target exists, and leaves the cache the webview makes', async () => {
  const home = makeHome();
  const cache = path.join(home.env.XDG_CACHE_HOME, 'net.velmora.brenwick', 'WebKitCache');
  const run = launch({ home, display: screen.display });
  try {
    await findWindow(screen.display, '브렌윅');
    await run.waitForLine('🧹 캐시 정리 완료');
    assert.deepEqual(run.stdout.slice(0, 2), ['🧹 캐시 정리 시작...', '🧹 캐시 정리 완료']);
    // The webview makes its cache as it starts, maybe before the cleanup
    // runs beside it; the cleanup only removes earlier runs' caches.
    await waitUntil(() => existsSync(cache) && readdirSync(cache).length > 0, { what: 'the webview\'s cache' });
    await closeAndWait(run, screen.display);
  } finally {
    await run.stop();
    home.remove();
  }
});

test('start-up cleanup removes the webview cache and the print folder, in that order, and keeps the clipboard file', async () => {
  const home = makeHome();
  const cache = path.join(home.env.XDG_CACHE_HOME, 'net.velmora.brenwick', 'WebKitCache');
  const printFolder = path.join(home.env.TMPDIR, 'brenwick_print_images');
  const clipboard = path.join(home.env.TMPDIR, 'brenwick_clipboard_temp.png');
  mkdirSync(path.join(cache, 'Version 17'), { recursive: true });
  writeFileSync(path.join(cache, 'Version 17', 'old-entry'), 'x');
  mkdirSync(printFolder, { recursive: true });
  writeFileSync(path.join(printFolder, 'print_001.png'), 'x');
  writeFileSync(clipboard, 'keep me');
  const run = launch({ home, display: screen.display });
  try {
    await run.waitForLine('🧹 캐시 정리 완료');
    assert.deepEqual(run.stdout.slice(0, 4), [
      '🧹 캐시 정리 시작...',
      `🧹 WebView 캐시 삭제: "${cache}"`,
      `🧹 인쇄 임시 폴더 삭제: "${printFolder}"`,
      '🧹 캐시 정리 완료',
    ]);
    assert.equal(existsSync(path.join(cache, 'Version 17', 'old-entry')), false);
    assert.equal(existsSync(printFolder), false);
    assert.equal(readFileSync(clipboard, 'utf8'), 'keep me');
    await findWindow(screen.display, '브렌윅');
    await closeAndWait(run, screen.display);
  } finally {
    await run.stop();
    home.remove();
  }
});

test('without a display the program reports the failure and exits with 101', async () => {
  const home = makeHome();
  const run = launch({ home, display: undefined, extraEnv: { WAYLAND_DISPLAY: '' } });
  const { code } = await run.exited;
  assert.equal(code, 101);
  assert.ok(run.stderr.some((l) => l.startsWith('애플리케이션 시작 실패: ')), run.stderr.join('\n'));
  home.remove();
});

test('the bridge exists only for the app page: not in a cross-origin frame, and its handler is unreachable from page scripts', async () => {
  const frameHtml = readFileSync(path.join(repoRoot, 'tests/e2e/fixtures/frame.html'));
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(frameHtml);
  });
  await new Promise((resolve) => server.listen(47899, '127.0.0.1', resolve));
  const home = makeHome();
  const run = launch({ name: 'brenwick-probe', home, display: screen.display, extraEnv: { BRENWICK_PAGE_CONSOLE: '1' } });
  try {
    // Each console line reaches the pipe on its own, so one can come in
    // after the check that follows the line before it: wait for each.
    assert.equal(await run.waitForProbe('desktop'), 'object');
    assert.equal(await run.waitForProbe('main-world-handler'), 'undefined');
    assert.equal(await run.waitForProbe('alert-replaced'), true);
    assert.deepEqual(await run.waitForProbe('invoke-unknown'),
      { ok: false, error: 'Command no_such_command not found' });
    assert.deepEqual(await run.waitForProbe('invoke-version'), { ok: true, value: buildVersion() });
    assert.equal((await run.waitForProbe('open-refused')).ok, false);
    assert.deepEqual(await run.waitForProbe('malformed'), [false, false, false, false]);
    assert.deepEqual(await run.waitForProbe('invoke-after-malformed'), { ok: true, value: buildVersion() });
    assert.equal((await run.waitForProbe('open-file-refused')).ok, false);
    const frame = await run.waitForProbe('frame');
    assert.deepEqual(frame.probe, { desktop: 'undefined', handler: 'undefined', topDesktop: 'blocked', topEvent: 'blocked' });
    await findWindow(screen.display, '브렌윅');
    await closeAndWait(run, screen.display);
  } finally {
    await run.stop();
    server.close();
    home.remove();
  }
});
