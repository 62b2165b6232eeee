// New windows, downloads and a crashed web process, on the real program
// under Xvfb: a framed page's window.open from a timer opens nothing while
// the same from a click hands the address to the desktop; a framed tool's
// download lands in the user's Downloads folder beside a file of the same
// name, which it leaves alone; killing the web process brings the launcher
// back, logged in as before, and the next login link reaches it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, waitUntil, repoRoot, standInDefaultHandler,
} from './lib/harness.mjs';
import { clientArea, clickInto } from './lib/screen.mjs';
import { startService } from './lib/service.mjs';

let screen;
before(async () => { screen = await startDisplay(); });
after(() => screen.stop());

const probeEnv = { BRENWICK_PAGE_CONSOLE: '1' };

const worksheet = '%PDF-1.4 the served worksheet\n';

// Serves `fixture` as the probe page's frame on its frame port, and a
// worksheet to download.
async function startFrameServer(fixture) {
  const server = createServer((req, res) => {
    if (req.url === '/frame.html') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(readFileSync(path.join(repoRoot, 'tests/e2e/fixtures', fixture)));
    } else if (req.url === '/worksheet.pdf') {
      res.writeHead(200, { 'content-type': 'application/pdf' });
      res.end(worksheet);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(47899, '127.0.0.1', resolve));
  return server;
}

// A click in the middle of the probe page's frame.
function clickFrame(rects, id) {
  clickInto(screen.display, clientArea(screen.display, id), rects.frame);
}

const popupReports = (run) => run.probes('frame').filter((m) => m && m.popup).map((m) => m.popup);

test('a framed page opens nothing from a timer and hands a click\'s window to the desktop', async () => {
  const home = makeHome();
  const browser = standInDefaultHandler(home, { name: 'browser-recorder', mimeType: 'x-scheme-handler/https', fieldCode: '%u' });
  const server = await startFrameServer('popup_frame.html');
  const run = launch({ name: 'brenwick-probe', home, display: screen.display, extraEnv: probeEnv });
  try {
    const rects = await run.waitForProbe('rects');
    await waitUntil(() => popupReports(run).some((r) => r.timer), { what: 'the timer\'s window.open' });
    assert.deepEqual(popupReports(run).find((r) => r.timer), { timer: 'null' });

    clickFrame(rects, await findWindow(screen.display, '브렌윅'));
    await waitUntil(() => popupReports(run).some((r) => r.click), { what: 'the click\'s window.open' });
    await waitUntil(() => browser.handed().length > 0, { what: 'the click\'s address at the desktop' });
    // The timer's request came first and never reached the desktop.
    assert.deepEqual(browser.handed(), ['https://example.org/from-click']);
    assert.equal(run.probes('dom-content-loaded').length, 1, 'no window replaced the launcher');
  } finally {
    await run.stop();
    server.close();
    home.remove();
  }
});

test('a framed tool\'s download lands in Downloads beside the user\'s file of the same name', async () => {
  const home = makeHome();
  const downloads = path.join(home.root, 'Downloads');
  mkdirSync(downloads);
  const own = path.join(downloads, 'worksheet.pdf');
  writeFileSync(own, 'the teacher\'s own worksheet');
  const server = await startFrameServer('download_frame.html');
  const run = launch({ name: 'brenwick-probe', home, display: screen.display, extraEnv: probeEnv });
  try {
    const rects = await run.waitForProbe('rects');
    await waitUntil(() => run.probes('frame').some((m) => m && m.download), { what: 'the download frame' });
    clickFrame(rects, await findWindow(screen.display, '브렌윅'));
    const saved = path.join(downloads, 'worksheet (1).pdf');
    await waitUntil(() => existsSync(saved) && readFileSync(saved, 'utf8') === worksheet, { what: 'the downloaded worksheet' });
    assert.equal(readFileSync(own, 'utf8'), 'the teacher\'s own worksheet');
    assert.deepEqual(readdirSync(downloads).sort(), ['worksheet (1).pdf', 'worksheet.pdf']);
    // The user is told, in a box of its own.
    await findWindow(screen.display, '내려받기');
  } finally {
    await run.stop();
    server.close();
    home.remove();
  }
});

// The web processes the program started (WebKit's process name, cut to 15
// characters by the kernel).
function webProcesses(pid) {
  try {
    return execFileSync('pgrep', ['-P', String(pid), '-x', 'WebKitWebProces']).toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

test('a killed web process brings the launcher back logged in, and login links still reach it', async () => {
  const service = await startService();
  const home = makeHome();
  const env = { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile };
  const login = 'quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80';
  const run = launch({ home, display: screen.display, args: [login], extraEnv: env });
  const count = (text) => run.stderr.filter((l) => l.includes(text)).length;
  const schedules = () => service.lines.filter((l) => l === 'content GET /api/apps/sarnel/events 200').length;
  try {
    await findWindow(screen.display, '브렌윅');
    await waitUntil(() => count('✅ 딥링크 로그인 성공:') === 1, { what: 'the first login' });
    await waitUntil(() => schedules() >= 1, { what: 'the member\'s schedule' });
    const schedulesBefore = schedules();
    assert.equal(count('데스크톱 모드로 실행 중'), 1);

    const [web] = await waitUntil(() => {
      const found = webProcesses(run.child.pid);
      return found.length ? found : undefined;
    }, { what: 'the web process' });
    process.kill(Number(web), 'SIGKILL');

    // The page again, with its bridge (desktop mode) and the saved member
    // (the schedule is asked for again, which only a member's page does).
    await waitUntil(() => count('데스크톱 모드로 실행 중') === 2, { what: 'the launcher back in desktop mode', timeout: 30000 });
    await waitUntil(() => schedules() > schedulesBefore, { what: 'the member\'s schedule again' });
    assert.equal(run.child.exitCode, null, 'the program still runs');

    // The next login link reaches the page that came back.
    const later = launch({ home, display: screen.display, args: ['quillo://login?memNo=5678&memName=%EB%B0%95'], extraEnv: env });
    assert.equal((await later.exited).code, 0);
    await waitUntil(() => count('✅ 딥링크 로그인 성공:') === 2, { what: 'the next login link' });
  } finally {
    await run.stop();
    await service.stop();
    home.remove();
  }
});
