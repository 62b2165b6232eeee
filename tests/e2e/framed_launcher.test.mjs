// The launcher's own page only as the top page of its own window, on the
// real program against the service stand-in under Xvfb: a tool that frames
// the launcher's address with another member's login in its query gets
// nothing of the launcher in its frame, no login comes from it, and after
// a restart the launcher still holds the teacher's own login.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startDisplay, makeHome, launch, findWindow, waitUntil, repoRoot } from './lib/harness.mjs';
import { findToolCards, click, settledLook } from './lib/screen.mjs';
import { startService } from './lib/service.mjs';

let screen;
let service;
let framer;
const framerPort = 47897;

before(async () => {
  screen = await startDisplay();
  service = await startService();
  const page = readFileSync(path.join(repoRoot, 'tests/e2e/fixtures/launcher_framer.html'));
  framer = createServer((req, res) => {
    res.writeHead(req.url.startsWith('/launcher_framer.html') ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    res.end(req.url.startsWith('/launcher_framer.html') ? page : '');
  });
  await new Promise((resolve) => framer.listen(framerPort, '127.0.0.1', resolve));
});

after(async () => {
  framer.close();
  await service.stop();
  screen.stop();
});

let schedules = 0;
const attackQuery = 'memNo=666&memName=%EA%B3%B5%EA%B2%A9';

// Opens the catalogue's first tool (the framing page) by clicking its card,
// and waits until the tool's frame of the launcher has ended loading.
async function openFramingTool(run) {
  await findWindow(screen.display, '브렌윅');
  // The member's page has loaded her schedule and drawn it.
  await waitUntil(() => service.lines.filter((l) => l === 'content GET /api/apps/sarnel/events 200').length > schedules,
    { what: 'the schedule loaded' });
  schedules = service.lines.filter((l) => l === 'content GET /api/apps/sarnel/events 200').length;
  await settledLook(screen.display, { what: 'the member\'s page drawn' });
  const [first] = await waitUntil(() => {
    const found = findToolCards(screen.display);
    return found.length >= 3 ? found : undefined;
  }, { what: 'tool cards on the screen' });
  const ended = () => run.stderr.filter((l) => l.includes('CONSOLE LOG FRAMER ended '));
  const before = ended().length;
  click(screen.display, (first.left + first.right) / 2, first.top + 60);
  await waitUntil(() => ended().length > before, { what: 'the tool\'s frame of the launcher' });
  const line = ended().at(-1);
  return JSON.parse(line.slice(line.indexOf('FRAMER ended ') + 'FRAMER ended '.length));
}

// Lines the launcher's page would log from the tool's frame: the console
// names the document, here the framed address with its login.
const fromFramedLauncher = (run) => run.stderr.filter((l) => l.startsWith('app://localhost/index.html?memNo=666'));

async function usageMembers() {
  return JSON.parse((await service.request('GET', '/_records')).body).usage.map((r) => r.memNo);
}

test('a tool that frames the launcher with a login of its own gets an empty frame and changes no login', async () => {
  const home = makeHome();
  const env = { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: service.caFile };
  const target = encodeURIComponent(`app://localhost/index.html?${attackQuery}`);
  const tool = await service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(
    `http://127.0.0.1:${framerPort}/launcher_framer.html?target=${target}`)}`);
  assert.equal(tool.status, 200, tool.body);

  let run = launch({ home, display: screen.display, extraEnv: env });
  try {
    await findWindow(screen.display, '브렌윅');
    await waitUntil(() => findToolCards(screen.display).length >= 3, { what: 'tool cards on the screen' });
    const login = launch({ args: ['quillo://login?memNo=1234&memName=%EA%B9%80'], home, display: screen.display, extraEnv: env });
    assert.equal((await login.exited).code, 0);
    await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'the teacher\'s login' });

    // The frame never held the launcher (it stays the empty document it
    // starts as), and nothing of a launcher ran in it.
    assert.deepEqual(await openFramingTool(run), { readable: 'about:blank' });
    assert.deepEqual(fromFramedLauncher(run), []);
    assert.equal(run.stderr.filter((l) => l.includes('✅ 딥링크 로그인 성공:')).length, 1);
    assert.deepEqual(await usageMembers(), ['1234']);
  } finally {
    await run.stop();
  }

  // After a restart the stored login is still the teacher's: the tool she
  // opens is recorded under her number.
  run = launch({ home, display: screen.display, extraEnv: env });
  try {
    assert.deepEqual(await openFramingTool(run), { readable: 'about:blank' });
    assert.deepEqual(await usageMembers(), ['1234', '1234']);
    assert.deepEqual(fromFramedLauncher(run), []);
  } finally {
    await run.stop();
    home.remove();
  }
});
