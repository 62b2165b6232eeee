// A teacher's journey on the real program against the local service
// stand-in, under Xvfb with a window manager, driven by mouse and keyboard:
// start, log in through a login link, open a tool, print from it, go back,
// log out. The tool's print reaches the desktop's own print dialog: no
// stand-in for any Windows program is on PATH.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  makeHome, launch, findWindow, x11, waitUntil,
} from './lib/harness.mjs';
import {
  screenshot, findToolCards, settledLook, clientArea, click,
} from './lib/screen.mjs';
import { displayAndService, contentServer } from './lib/service.mjs';

const stage = displayAndService();

// The header's pixels in a look of the whole screen: the top of the
// window's content area, inside the header bar (its shadow left out), where
// the member's name and the login button show the login state. The right
// edge is left out: the page's scrollbar shows there while the pointer moves.
function headerLook(look, area) {
  const rows = [];
  for (let y = area.y; y < area.y + 56; y += 1) {
    const start = (y * 1920 + area.x) * 3;
    rows.push(look.subarray(start, start + (area.width - 24) * 3));
  }
  return Buffer.concat(rows);
}

// The pointer in the screen's lower left corner, away from the header's
// buttons, so that none of them is drawn lit up.
function pointerAside() {
  x11(stage.screen.display, 'xdotool', ['mousemove', '0', '1079']);
}

test('start, log in by link, open a tool, print from it, go back, log out', async () => {
  const home = makeHome();
  const env = {
    BRENWICK_PAGE_CONSOLE: '1',
    BRENWICK_EXTRA_CA_FILE: stage.service.caFile,
    // The system's programs only (xdg-open among them); nothing that could
    // stand in for powershell or explorer.
    PATH: '/usr/local/bin:/usr/bin:/bin',
  };
  for (const dir of env.PATH.split(':')) {
    for (const name of ['powershell', 'explorer']) assert.ok(!existsSync(path.join(dir, name)), `${dir}/${name}`);
  }
  // The photo tool prints on its own once it has loaded.
  const photo = await stage.service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(`${contentServer}/tools/photo/?auto=print`)}`);
  assert.equal(photo.status, 200, photo.body);

  const run = launch({ home, display: stage.screen.display, extraEnv: env });
  try {
    // Start: the catalogue is shown.
    const id = await findWindow(stage.screen.display, '브렌윅');
    const cards = await waitUntil(() => {
      const found = findToolCards(stage.screen.display);
      return found.length >= 3 ? found : undefined;
    }, { what: 'tool cards on the screen' });
    assert.ok(stage.service.lines.includes('content GET /api/apps/tolvik/launcher/data.json 200'));
    const area = clientArea(stage.screen.display, id);
    const guestHeader = headerLook(await settledLook(stage.screen.display, { what: 'the start page drawn' }), area);
    screenshot(stage.screen.display, 'journey-1-start');

    // Log in: the stand-in's login page sends the browser to a login link,
    // which the desktop hands to a later launch through the registered scheme.
    const login = 'quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80';
    execFileSync('xdg-open', [login], { env: { ...process.env, ...home.env, ...env, DISPLAY: stage.screen.display } });
    await run.waitForLine('단일 인스턴스: 새 인스턴스 시도, args: ');
    await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'login' });
    assert.ok(run.stderr.some((l) => l.endsWith('CONSOLE LOG 딥링크 수신: memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80')),
      'the page received the query as it was');
    await waitUntil(() => stage.service.lines.includes('content GET /api/apps/sarnel/events 200'), { what: 'schedule load' });
    const memberHeader = headerLook(await settledLook(stage.screen.display, { what: 'the schedule shown' }), area);
    assert.ok(!memberHeader.equals(guestHeader), 'the header shows the member');
    screenshot(stage.screen.display, 'journey-2-logged-in');

    // Open the first tool by clicking its card.
    const [first] = findToolCards(stage.screen.display);
    click(stage.screen.display, (first.left + first.right) / 2, first.top + 60);
    await waitUntil(() => run.stderr.some((l) => l.includes('=== openToolWebview ===')), { what: 'tool view' });
    const records = await waitUntil(async () => {
      const answer = JSON.parse((await stage.service.request('GET', '/_records')).body);
      return answer.usage.length ? answer.usage : undefined;
    }, { what: 'usage record' });
    assert.deepEqual(records.map((r) => [r.memNo, r.memName, r.toolId, r.toolName]),
      [['1234', '김민지', 'photo-print', '사진 인쇄']]);

    // The tool's print request: the picture is stored and the tool shows the reply.
    const folder = path.join(home.env.TMPDIR, 'brenwick_print_images');
    await waitUntil(() => existsSync(folder) && readdirSync(folder).includes('print_001.png'), { what: 'stored picture' });
    const reply = await waitUntil(() => run.stderr.find((l) => l.includes('tool-reply') && l.includes('print_borderless_result')),
      { what: 'the reply in the tool' });
    assert.match(reply, /"success":true/);
    // The print dialog of the desktop, over the launcher; cancelled here.
    const printDialog = await waitUntil(() => {
      try {
        return x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^Print$']).trim().split('\n')[0];
      } catch { return undefined; }
    }, { what: 'the print dialog' });
    const printed = await waitUntil(() => run.stderr.find((l) => l.includes('tool-reply') && l.includes('execute_print_result')),
      { what: 'the print reply' });
    assert.match(printed, /"success":true/);
    screenshot(stage.screen.display, 'journey-3-tool');
    x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', printDialog, 'key', 'Escape']);
    await waitUntil(() => {
      try {
        x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^Print$']);
        return false;
      } catch { return true; }
    }, { what: 'the print dialog closed' });

    // Back to the main view.
    click(stage.screen.display, area.x + 50, area.y + 22);
    await waitUntil(() => findToolCards(stage.screen.display).length >= 3, { what: 'the main view again' });
    screenshot(stage.screen.display, 'journey-4-back');

    // Log out: the header button, then the native confirmation.
    click(stage.screen.display, area.x + area.width - 80, area.y + 33);
    const dialog = await waitUntil(() => {
      const ids = x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$']).trim().split('\n');
      return ids.find((w) => w !== id);
    }, { what: 'the logout question' });
    x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', dialog, 'key', 'Return']);
    await waitUntil(() => {
      try {
        return !x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', '^브렌윅$']).trim().split('\n')
          .some((w) => w !== id);
      } catch { return true; }
    }, { what: 'the logout question closed' });
    // The guest's header is back: the same pixels as at the start, the
    // login button where the member's name and the logout button were.
    pointerAside();
    const loggedOut = await waitUntil(async () => {
      const now = await settledLook(stage.screen.display, { what: 'the logged-out page' });
      return headerLook(now, area).equals(guestHeader) ? now : undefined;
    }, { what: 'the guest\'s header again' });
    screenshot(stage.screen.display, 'journey-5-logged-out');

    // A guest's click on a card asks for a login instead of opening the tool.
    const opened = run.stderr.filter((l) => l.includes('=== openToolWebview ===')).length;
    const [again] = findToolCards(stage.screen.display);
    click(stage.screen.display, (again.left + again.right) / 2, again.top + 60);
    // The page answers with its login box, drawn over the catalogue.
    await settledLook(stage.screen.display, { changedFrom: loggedOut, what: 'the page answering the click' });
    assert.equal(run.stderr.filter((l) => l.includes('=== openToolWebview ===')).length, opened);
    assert.equal(JSON.parse((await stage.service.request('GET', '/_records')).body).usage.length, 1);
    screenshot(stage.screen.display, 'journey-6-guest-card');
  } finally {
    await run.stop();
    home.remove();
  }
});
