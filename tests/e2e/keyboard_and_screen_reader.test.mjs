// The real program by keyboard only and as a screen reader reads it, under
// Xvfb with a window manager, a session bus of the test's own and the
// accessibility bus on it, as on a desktop. Keys are sent with xdotool; where
// the focus is, and what the page exposes, is read from the desktop's
// accessibility tree (AT-SPI, Debian's python3-pyatspi).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import {
  startDisplay, makeHome, launch, findWindow, x11, waitUntil, repoRoot, standInDefaultHandler, startSessionBus,
} from './lib/harness.mjs';
import { startService } from './lib/service.mjs';

const TREE_SCRIPT = path.join(repoRoot, 'tests/e2e/lib/atspi_tree.py');
// Debian's interpreter, which has pyatspi; not whichever python3 comes first on PATH.
const PYTHON = '/usr/bin/python3';

let screen;
let bus;
let service;

before(async () => {
  screen = await startDisplay();
  // A session bus of the test's own; the accessibility bus is started on it
  // when the program first asks for it (D-Bus activation of at-spi-bus-launcher).
  bus = await startSessionBus();
  service = await startService();
});

after(async () => {
  await service.stop();
  bus.stop();
  screen.stop();
});

// The program's accessible objects that are showing or focused, in reading order.
function readTree() {
  const result = spawnSync(PYTHON, [TREE_SCRIPT, 'brenwick'], {
    env: { ...process.env, DISPLAY: screen.display, DBUS_SESSION_BUS_ADDRESS: bus.address }, encoding: 'utf8', timeout: 30000,
  });
  if (result.status !== 0) throw new Error(`atspi_tree.py failed: ${result.stderr}`);
  return JSON.parse(result.stdout);
}

// The object with the keyboard focus, or undefined.
function focusedNode() {
  return readTree().nodes.filter((node) => node.states.includes('focused')).at(-1);
}

// Waits until the focused object is a push button whose name `matches`.
function waitForFocus(matches, what) {
  return waitUntil(() => {
    const node = focusedNode();
    return node && node.role === 'push button' && matches(node.name) ? node : undefined;
  }, { what: `the focus on ${what}`, timeout: 20000 });
}

function key(name) {
  x11(screen.display, 'xdotool', ['key', '--delay', '60', name]);
}

// Presses Tab until the focus is on the push button `matches` names, at most `limit` times.
async function tabTo(matches, what, limit = 40) {
  for (let presses = 0; presses < limit; presses += 1) {
    const node = focusedNode();
    if (node && node.role === 'push button' && matches(node.name)) return node;
    key('Tab');
    // The tree is read again once the focus has left `node` (a press into a frame
    // may focus nothing that the tree marks).
    await waitUntil(() => focusedNode()?.name !== node?.name, { what: 'the focus to move', timeout: 5000 }).catch(() => {});
  }
  return waitForFocus(matches, what);
}

// The program on the test's session bus, with no accessibility switch turned off.
function programEnv() {
  return {
    BRENWICK_PAGE_CONSOLE: '1',
    BRENWICK_EXTRA_CA_FILE: service.caFile,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    PATH: '/usr/local/bin:/usr/bin:/bin',
  };
}

test('by keyboard only: log in by link, open the photo tool, hand over a picture, go back, open and close the login modal', async () => {
  const home = makeHome();
  const browser = standInDefaultHandler(home, { name: 'browser-recorder', mimeType: 'x-scheme-handler/https', fieldCode: '%u' });
  const env = programEnv();
  const run = launch({ home, display: screen.display, extraEnv: env });
  try {
    const id = await findWindow(screen.display, '브렌윅');
    await waitUntil(() => readTree().nodes.some((node) => node.role === 'push button' && node.name.startsWith('사진 인쇄')),
      { what: 'the catalogue in the accessibility tree', timeout: 30000 });
    // The webview has the focus as the window appears, so the first Tab reaches the
    // page's first control. (WebKit marks no object focused before an element is.)
    await waitUntil(() => x11(screen.display, 'xdotool', ['getwindowfocus']).trim() === id, { what: 'the window focused' });
    key('Tab');
    await waitForFocus((name) => name === '로그인', 'the login button');

    // The login modal: Enter opens it with the focus inside, Escape closes it
    // and gives the focus back, and Enter on its button opens the login page.
    key('Return');
    await waitForFocus((name) => name.endsWith('벨모라 로그인'), 'the login modal\'s button');
    key('Tab');
    await waitForFocus((name) => name === '취소', 'the modal\'s cancel button');
    key('Tab');
    await waitForFocus((name) => name.endsWith('벨모라 로그인'), 'the modal\'s first button again');
    key('Escape');
    await waitForFocus((name) => name === '로그인', 'the login button again');
    key('Return');
    await waitForFocus((name) => name.endsWith('벨모라 로그인'), 'the login modal\'s button');
    key('Return');
    await waitUntil(() => browser.handed().some((line) => line.includes('/login?appUrl=quillo://login')),
      { what: 'the login page in the browser' });
    await waitForFocus((name) => name === '로그인', 'the login button after the login page opened');

    // The login link, handed to a later launch as the browser does.
    const link = launch({ home, display: screen.display, extraEnv: env, args: ['quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80'] });
    await link.exited;
    await waitUntil(() => run.stderr.some((line) => line.includes('✅ 딥링크 로그인 성공:')), { what: 'login' });
    await waitForFocus((name) => name === '로그아웃', 'the header button, now the logout');

    // The photo tool, by Tab and Enter; the focus goes to the back button.
    await tabTo((name) => name.startsWith('사진 인쇄'), 'the photo tool\'s card');
    key('Return');
    await waitUntil(() => run.stderr.some((line) => line.includes('=== openToolWebview ===')), { what: 'tool view' });
    await waitForFocus((name) => name.includes('뒤로'), 'the back button');

    // Into the tool, to its "print ready" button, which hands the picture over.
    await tabTo((name) => name.includes('인쇄 준비'), 'the tool\'s print-ready button', 10);
    key('Return');
    const folder = path.join(home.env.TMPDIR, 'brenwick_print_images');
    await waitUntil(() => existsSync(folder) && readdirSync(folder).includes('print_001.png'), { what: 'the stored picture' });
    const reply = await waitUntil(() => run.stderr.find((line) => line.includes('tool-reply') && line.includes('print_borderless_result')),
      { what: 'the reply in the tool' });
    assert.match(reply, /"success":true/);

    // Back by Shift+Tab and Enter; the focus returns to the photo tool's card.
    for (let presses = 0; presses < 10; presses += 1) {
      const node = focusedNode();
      if (node && node.name.includes('뒤로')) break;
      key('shift+Tab');
    }
    await waitForFocus((name) => name.includes('뒤로'), 'the back button again');
    key('Return');
    await waitForFocus((name) => name.startsWith('사진 인쇄'), 'the photo tool\'s card again');
  } finally {
    await run.stop();
    home.remove();
  }
});

test('the accessibility tree shows each tool card as a button named by its tool', async () => {
  const home = makeHome();
  const env = programEnv();
  const run = launch({ home, display: screen.display, extraEnv: env });
  try {
    await findWindow(screen.display, '브렌윅');
    const catalogue = JSON.parse((await service.request('GET', '/api/apps/tolvik/launcher/data.json')).body);
    const notice = JSON.parse((await service.request('GET', '/api/apps/tolvik/launcher/notice.json')).body);
    const names = catalogue.tools.map((tool) => tool.name);
    // The notice shows once the catalogue has: the tree is read when both are in it.
    const tree = await waitUntil(() => {
      const read = readTree();
      const buttons = read.nodes.filter((node) => node.role === 'push button').map((node) => node.name);
      const complete = names.every((name) => buttons.some((button) => button.startsWith(name))) &&
        buttons.includes(notice.title);
      return complete ? read : undefined;
    }, { what: 'every tool card and the notice in the accessibility tree', timeout: 30000 });
    assert.equal(tree.found, true);
    const buttons = tree.nodes.filter((node) => node.role === 'push button');
    for (const tool of catalogue.tools) {
      const card = buttons.find((node) => node.name.startsWith(tool.name));
      assert.ok(card, `a button for ${tool.name}`);
      assert.ok(card.states.includes('focusable'), `${tool.name} is reachable by the keyboard`);
      assert.equal(card.name, [tool.name, tool.description].filter(Boolean).join(' ').trim(), `the card's name: ${card.name}`);
    }
    // The notice banner is a button named by its title.
    assert.ok(buttons.some((node) => node.name === notice.title && node.states.includes('focusable')));
    // The tabs and the week/month buttons are toggles, the chosen one pressed.
    const toggles = tree.nodes.filter((node) => node.role === 'toggle button');
    assert.deepEqual(toggles.filter((node) => node.states.includes('pressed')).map((node) => node.name), ['주간', '전체']);
    assert.deepEqual(toggles.slice(0, 3).map((node) => node.name), ['주간', '월간', '전체']);
    // The page's other controls are named buttons too, and the web document sits in the window.
    assert.ok(tree.nodes.some((node) => node.role === 'document web' && node.name === '브렌윅'));
    assert.ok(buttons.every((node) => node.name !== ''), JSON.stringify(buttons.filter((node) => node.name === '')));
  } finally {
    await run.stop();
    home.remove();
  }
});
