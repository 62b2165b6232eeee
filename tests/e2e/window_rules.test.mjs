// The main window keeps to the app page, on the real program (probe page)
// under Xvfb: a framed page that sends the top document elsewhere is
// refused and the next login link still reaches the launcher; a frame's
// mail link goes nowhere while the page's own reaches the desktop; a frame
// cannot read the clipboard; the page's copy fallbacks work from a click.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, waitUntil, repoRoot, standInDefaultHandler,
} from './lib/harness.mjs';
import { clientArea, clickInto } from './lib/screen.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const probeEnv = { BRENWICK_PAGE_CONSOLE: '1' };
const fixture = (name) => readFileSync(path.join(repoRoot, 'tests/e2e/fixtures', name));

// The desktop's handler for mail links, replaced by a stand-in that
// records each address it is given.
function recordMailHandler(home) {
  const handler = standInDefaultHandler(home, { name: 'mail-recorder', mimeType: 'x-scheme-handler/mailto', fieldCode: '%u' });
  return () => handler.handed();
}

// Serves the hostile frame and the look-alike page on the probe page's
// frame port; the frame sends the top document to `top` when clicked.
async function startFrameServer(top = '/lookalike.html') {
  const seen = { lookalikeServed: false };
  const server = createServer((req, res) => {
    if (req.url === '/frame.html') {
      res.writeHead(302, { location: `/hostile_frame.html?top=${encodeURIComponent(top)}` });
      res.end();
    } else if (req.url.startsWith('/hostile_frame.html')) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(fixture('hostile_frame.html'));
    } else if (req.url.startsWith('/lookalike.html')) {
      res.on('finish', () => { seen.lookalikeServed = true; });
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(fixture('lookalike.html'));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(47899, '127.0.0.1', resolve));
  return { server, seen };
}

function readClipboard() {
  return execFileSync('xclip', ['-selection', 'clipboard', '-o'],
    { env: { ...process.env, DISPLAY: screen.display }, timeout: 10000 }).toString();
}

const hostileReports = (run) => run.probes('frame').filter((m) => m && m.hostile).map((m) => m.hostile);

test('a framed page can neither replace the launcher, open a mail link nor read the clipboard', async () => {
  const home = makeHome();
  const mailOpened = recordMailHandler(home);
  const { server, seen } = await startFrameServer();
  // Something private on the clipboard before the program starts.
  const owner = spawn('xclip', ['-selection', 'clipboard', '-quiet'],
    { env: { ...process.env, DISPLAY: screen.display }, stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end('clipboard secret');
  await waitUntil(() => { try { return readClipboard() === 'clipboard secret'; } catch { return false; } },
    { what: 'the clipboard owner' });
  const run = launch({ name: 'brenwick-probe', home, display: screen.display, extraEnv: probeEnv });
  try {
    const rects = await run.waitForProbe('rects');
    await waitUntil(() => hostileReports(run).some((r) => r.armed), { what: 'the hostile frame' });

    // The frame's paste command reads nothing.
    const paste = hostileReports(run).find((r) => 'paste' in r);
    assert.deepEqual(paste, { paste: false, value: '' });

    // The page's own top document reaches the mail handler; the frame's
    // mail link, tried before it, does not.
    await waitUntil(() => mailOpened().length > 0, { what: 'the page\'s mail link at the handler' });
    assert.deepEqual(mailOpened(), ['mailto:top@example.com']);

    // With a click (the user's gesture) the frame sends the top document to
    // a look-alike page: the webview fetches it and refuses the response,
    // so the login link that comes next finds the launcher.
    const id = await findWindow(screen.display, '브렌윅');
    const area = clientArea(screen.display, id);
    clickInto(screen.display, area, rects.frame);
    await waitUntil(() => hostileReports(run).some((r) => r.topNavigation), { what: 'the frame\'s attempt' });
    assert.deepEqual(hostileReports(run).find((r) => r.topNavigation), { topNavigation: 'sent' });
    await waitUntil(() => seen.lookalikeServed, { what: 'the look-alike page served' });

    // The next login link reaches the launcher, not a look-alike.
    const later = launch({ name: 'brenwick-probe', args: ['quillo://login?memNo=after-frame'], home,
      display: screen.display, extraEnv: probeEnv });
    assert.equal((await later.exited).code, 0);
    await waitUntil(() => run.probes('deep-link').includes('memNo=after-frame'), { what: 'the login link' });
    assert.equal(run.probes('dom-content-loaded').length, 1, 'the launcher was not reloaded');
    assert.equal(run.probe('lookalike'), undefined);
    assert.equal(run.probe('lookalike-deep-link'), undefined);

    // The page's share fallbacks copy from the button's click: the
    // document's copy command and the asynchronous clipboard.
    clickInto(screen.display, area, rects.copyCommand);
    assert.equal(await run.waitForProbe('copy-command'), true);
    await waitUntil(() => readClipboard() === 'copied by command', { what: 'the copied text' });
    clickInto(screen.display, area, rects.copyAsync);
    assert.equal(await run.waitForProbe('copy-async'), true);
    await waitUntil(() => readClipboard() === 'copied by clipboard', { what: 'the copied text' });
    assert.deepEqual(mailOpened(), ['mailto:top@example.com']);
  } finally {
    owner.kill('SIGTERM');
    await run.stop();
    server.closeAllConnections();
    server.close();
    home.remove();
  }
});

test('a framed page that blanks the top document gets the launcher back, which takes the next login link', async () => {
  const home = makeHome();
  const { server } = await startFrameServer('about:blank');
  const run = launch({ name: 'brenwick-probe', home, display: screen.display, extraEnv: probeEnv });
  try {
    const rects = await run.waitForProbe('rects');
    await waitUntil(() => hostileReports(run).some((r) => r.armed), { what: 'the hostile frame' });
    const id = await findWindow(screen.display, '브렌윅');
    clickInto(screen.display, clientArea(screen.display, id), rects.frame);
    // about:blank reaches the top without a response to refuse; the app
    // page is loaded again in its place.
    await waitUntil(() => run.probes('dom-content-loaded').length === 2, { what: 'the launcher again' });
    const later = launch({ name: 'brenwick-probe', args: ['quillo://login?memNo=after-blank'], home,
      display: screen.display, extraEnv: probeEnv });
    assert.equal((await later.exited).code, 0);
    await waitUntil(() => run.probes('deep-link').includes('memNo=after-blank'), { what: 'the login link' });
  } finally {
    await run.stop();
    server.closeAllConnections();
    server.close();
    home.remove();
  }
});
