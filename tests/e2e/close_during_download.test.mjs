// Closing the launcher while a tool's file is still downloading, on the
// real program under Xvfb with the service stand-in: the tool (the
// stand-in's download page, opened from the first card) starts a slow
// download as it loads; closing the window then asks the teacher, in a
// box of its own, whether to wait. "예" keeps the window until the file is
// whole, then it closes by itself; "아니요" closes at once and the file is
// not left behind. A tool that offers two files at once gets both:
// WebKitGTK asks for no permission for automatic downloads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  makeHome, launch, findWindow, waitUntil, x11,
} from './lib/harness.mjs';
import { findToolCards, click, settledLook } from './lib/screen.mjs';
import { displayAndService, contentServer } from './lib/service.mjs';

const stage = displayAndService();

const login = 'quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80';
const fileSize = 64 * 1024;  // the stand-in's slow file

// The launcher, logged in, with the first card's tool set to the stand-in's
// download page starting `files` over `seconds`, and that tool opened.
async function openDownloadingTool(files, seconds) {
  const url = `${contentServer}/tools/downloads/?files=${files.join(',')}&seconds=${seconds}`;
  const set = await stage.service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(url)}`);
  assert.equal(set.status, 200, set.body);
  const home = makeHome();
  const downloads = path.join(home.root, 'Downloads');
  mkdirSync(downloads);
  const run = launch({
    home, display: stage.screen.display, args: [login],
    extraEnv: { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: stage.service.caFile },
  });
  const id = await findWindow(stage.screen.display, '브렌윅');
  await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'the login' });
  await waitUntil(() => stage.service.lines.includes('content GET /api/apps/sarnel/events 200'), { what: 'the schedule' });
  await settledLook(stage.screen.display, { what: 'the member\'s page drawn' });
  const [first] = await waitUntil(() => {
    const found = findToolCards(stage.screen.display);
    return found.length >= 3 ? found : undefined;
  }, { what: 'tool cards on the screen' });
  click(stage.screen.display, (first.left + first.right) / 2, first.top + 60);
  await waitUntil(() => run.stderr.some((l) => l.includes('=== openToolWebview ===')), { what: 'the tool view' });
  return { home, downloads, run, id };
}

// The shell's visible windows titled "브렌윅" other than the launcher's own:
// the question's box.
function questionBoxes(id) {
  let found = '';
  try {
    found = x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$']);
  } catch { /* none */ }
  return found.trim().split('\n').filter((w) => w && w !== id);
}

// Asks the window manager to close the launcher, as its close button does.
function closeLauncher(id) {
  x11(stage.screen.display, 'wmctrl', ['-i', '-c', id]);
}

async function askedOnce(run, id) {
  const [box] = await waitUntil(() => {
    const boxes = questionBoxes(id);
    return boxes.length ? boxes : undefined;
  }, { what: 'the question about the download' });
  await run.waitForLine('gtk: closing the window with 1 download(s) running: asking whether to wait');
  // A second close while it is shown asks nothing more.
  closeLauncher(id);
  await new Promise((resolve) => { setTimeout(resolve, 500); });
  assert.equal(questionBoxes(id).length, 1, 'one question');
  assert.equal(run.stdout.filter((l) => l.includes('asking whether to wait')).length, 1);
  assert.equal(run.child.exitCode, null, 'the program still runs');
  return box;
}

test('closing during a download asks; waiting keeps the window until the file is whole', async () => {
  const { home, downloads, run, id } = await openDownloadingTool(['slow-worksheet.pdf'], 15);
  try {
    await waitUntil(() => readdirSync(downloads).length > 0, { what: 'the download under way' });
    closeLauncher(id);
    const box = await askedOnce(run, id);
    // Enter answers "예": wait.
    x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', box, 'key', 'Return']);
    await run.waitForLine('gtk: closing waits for 1 download(s), as the user chose');
    assert.equal(run.child.exitCode, null, 'the window stays while the file comes');
    const { code } = await waitUntil(() => run.child.exitCode !== null && { code: run.child.exitCode },
      { what: 'the window closing by itself', timeout: 60000 });
    assert.equal(code, 0);
    assert.ok(run.stdout.some((l) => l.includes('gtk: the downloads have finished: the window closes')));
    const saved = path.join(downloads, 'slow-worksheet.pdf');
    assert.ok(existsSync(saved));
    assert.equal(statSync(saved).size, fileSize, 'the whole file');
  } finally {
    await run.stop();
    home.remove();
  }
});

test('closing anyway during a download ends the program and leaves no file', async () => {
  const { home, downloads, run, id } = await openDownloadingTool(['slow-worksheet.pdf'], 60);
  try {
    await waitUntil(() => readdirSync(downloads).length > 0, { what: 'the download under way' });
    closeLauncher(id);
    const box = await askedOnce(run, id);
    x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', box, 'key', 'alt+n']);
    await run.waitForLine('gtk: closing cancels 1 download(s), as the user chose');
    const { code } = await waitUntil(() => run.child.exitCode !== null && { code: run.child.exitCode },
      { what: 'the program ending', timeout: 20000 });
    assert.equal(code, 0);
    await waitUntil(() => readdirSync(downloads).length === 0, { what: 'the cancelled file gone', timeout: 10000 });
  } finally {
    await run.stop();
    home.remove();
  }
});

test('a tool offering two files at once gets both, and a finished download asks nothing', async () => {
  const { home, downloads, run, id } = await openDownloadingTool(['worksheet-1.pdf', 'worksheet-2.pdf'], 0);
  try {
    const both = ['worksheet-1.pdf', 'worksheet-2.pdf'];
    await waitUntil(() => both.every((n) => existsSync(path.join(downloads, n)) &&
      statSync(path.join(downloads, n)).size === fileSize), { what: 'both worksheets' });
    assert.deepEqual(readdirSync(downloads).sort(), both);
    // Nothing runs any more: the window closes as always.
    closeLauncher(id);
    const { code } = await waitUntil(() => run.child.exitCode !== null && { code: run.child.exitCode },
      { what: 'the program ending', timeout: 20000 });
    assert.equal(code, 0);
    assert.ok(!run.stdout.some((l) => l.includes('asking whether to wait')));
  } finally {
    await run.stop();
    home.remove();
  }
});
