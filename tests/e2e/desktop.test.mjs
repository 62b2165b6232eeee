// The desktop operations on a Linux desktop, on the real program under Xvfb
// with a window manager and no Windows programs or stand-ins for them on
// PATH: the photo tool's copy puts the picture on the X clipboard, open-folder
// asks the desktop's default program for folders, save goes through the
// native folder chooser, print through the print dialog into a PDF file,
// and the page's share puts the link on the clipboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync,
} from 'node:fs';
import path from 'node:path';
import {
  makeHome, launch, findWindow, x11, waitUntil, standInDefaultHandler,
} from './lib/harness.mjs';
import {
  screenshot, findToolCards, settledLook, rawScreen, clientArea, click,
} from './lib/screen.mjs';
import { displayAndService, contentServer } from './lib/service.mjs';

const stage = displayAndService();

// No folder on PATH may hold a program named like the Windows means.
function assertNoWindowsPrograms(searchPath) {
  for (const dir of searchPath.split(':')) {
    for (const name of ['powershell', 'powershell.exe', 'explorer', 'explorer.exe']) {
      assert.ok(!existsSync(path.join(dir, name)), `${path.join(dir, name)} must not exist`);
    }
  }
}

// The desktop of the throwaway home: a stand-in default program for folders
// that records what it was asked to show, and GTK printing to a file only.
function setUpDesktop(home) {
  const folders = standInDefaultHandler(home, { name: 'folder-recorder', mimeType: 'inode/directory', fieldCode: '%U' });
  const gtk = path.join(home.env.XDG_CONFIG_HOME, 'gtk-3.0');
  mkdirSync(gtk, { recursive: true });
  writeFileSync(path.join(gtk, 'settings.ini'), '[Settings]\ngtk-print-backends=file\n');
  return { folders };
}

function xclip(display, target) {
  return execFileSync('xclip', ['-selection', 'clipboard', '-t', target, '-o'],
    { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 * 1024 * 1024 });
}

function clipboardTargets(display) {
  return xclip(display, 'TARGETS').toString().split('\n').filter(Boolean);
}

// A window other than the launcher's with exactly this title.
async function dialogWindow(title, launcher, timeout = 20000) {
  return waitUntil(() => {
    try {
      const ids = x11(stage.screen.display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n');
      return ids.find((w) => w && w !== launcher);
    } catch { return undefined; }
  }, { timeout, what: `the dialog "${title}"` });
}

function keys(window, ...sequence) {
  x11(stage.screen.display, 'xdotool', ['windowactivate', '--sync', window]);
  for (const key of sequence) {
    if (key.type) x11(stage.screen.display, 'xdotool', ['type', '--delay', '20', key.type]);
    else x11(stage.screen.display, 'xdotool', ['key', '--delay', '50', key]);
  }
}

// The page's PDF pages: each page object has "/Type /Page" (the tree has "/Pages").
function pdfPages(file) {
  return (readFileSync(file, 'latin1').match(/\/Type\s*\/Page(?![a-zA-Z])/g) || []).length;
}

// The footer's button label is the only pure white text near the bottom of
// the page (the version beside it is translucent): the middle of its white
// pixels in the last 70 rows of the window, leaving out the long white runs
// of a card that may reach into those rows.
function findFooterButton(area) {
  const { pixel } = rawScreen(stage.screen.display);
  const xs = [];
  const ys = [];
  for (let y = area.y + area.height - 70; y < area.y + area.height; y += 1) {
    let run = [];
    for (let x = area.x; x <= area.x + area.width; x += 1) {
      const [r, g, b] = x < area.x + area.width ? pixel(x, y) : [0, 0, 0];
      if (r === 255 && g === 255 && b === 255) {
        run.push(x);
        continue;
      }
      if (run.length && run.length < 20) { xs.push(...run); ys.push(...run.map(() => y)); }
      run = [];
    }
  }
  if (xs.length < 20 || Math.max(...xs) - Math.min(...xs) > 300) return undefined;
  return { x: Math.round((Math.min(...xs) + Math.max(...xs)) / 2), y: Math.round((Math.min(...ys) + Math.max(...ys)) / 2) };
}

// The share modal: a white box in the middle of a darkened screen; its
// first purple button, straight down the middle, is "📤 Windows 공유" (the
// button's text crosses the middle: 12 purple rows are below it).
function findFirstModalButton(area) {
  const { pixel, width, height } = rawScreen(stage.screen.display);
  const [dr, dg, db] = pixel(area.x + 5, area.y + Math.floor(area.height / 2));
  if (Math.max(dr, dg, db) > 90) return undefined;  // not darkened: no modal yet
  const x = Math.floor(width / 2);
  let inBox = false;
  let purpleRows = 0;  // a button, not the purple strokes of the title
  for (let y = 0; y < height; y += 1) {
    const [r, g, b] = pixel(x, y);
    if (!inBox && r === 255 && g === 255 && b === 255) inBox = true;
    purpleRows = inBox && b > 200 && r < 190 && g < 150 ? purpleRows + 1 : 0;
    if (purpleRows === 12) return { x, y };
  }
  return undefined;
}

// Clicks the first tool card once the page has settled (the notice banner
// arriving late moves the cards down), until the tool view opens.
async function openFirstTool(run) {
  let last;
  const cards = await waitUntil(() => {
    const found = findToolCards(stage.screen.display);
    const settled = found.length >= 3 && last && last.top === found[0].top && last.left === found[0].left;
    last = found[0];
    return settled ? found : undefined;
  }, { what: 'tool cards settled on the screen', interval: 400 });
  click(stage.screen.display, (cards[0].left + cards[0].right) / 2, cards[0].top + 60);
  await waitUntil(() => run.stderr.some((l) => l.includes('=== openToolWebview ===')), { what: 'the tool view' });
}

function replies(run, action) {
  return run.stderr.filter((l) => l.includes('tool-reply') && l.includes(`"${action}`));
}

test('copy, open-folder, save, print and share reach the Linux desktop', async () => {
  const home = makeHome();
  const desktop = setUpDesktop(home);
  const searchPath = '/usr/local/bin:/usr/bin:/bin';
  assertNoWindowsPrograms(searchPath);
  const chosen = path.join(home.root, 'chosen folder');
  mkdirSync(chosen);
  const env = { BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: stage.service.caFile, PATH: searchPath };
  const steps = 'copy,folder,save,save,store,store,store,execute';
  const photo = await stage.service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(`${contentServer}/tools/photo/?auto=${steps}`)}`);
  assert.equal(photo.status, 200, photo.body);

  const login = 'quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80';
  // GTK's file printer writes output.pdf into the program's current folder.
  const cwd = process.cwd();
  process.chdir(home.root);
  const run = launch({ home, display: stage.screen.display, args: [login], extraEnv: env });
  process.chdir(cwd);
  try {
    const launcher = await findWindow(stage.screen.display, '브렌윅');
    await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'login' });
    await openFirstTool(run);

    // Copy: the picture itself on the X clipboard, as PNG, pixel for pixel.
    await waitUntil(() => replies(run, 'copy_image_result').length, { what: 'the copy reply' });
    assert.match(replies(run, 'copy_image_result')[0], /"success":true/);
    const stored = path.join(home.env.TMPDIR, 'brenwick_clipboard_temp.png');
    assert.ok(clipboardTargets(stage.screen.display).includes('image/png'));
    const pasted = path.join(home.root, 'pasted.png');
    writeFileSync(pasted, xclip(stage.screen.display, 'image/png'));
    const size = (file) => x11(stage.screen.display, 'identify', ['-format', '%w %h', file]).trim();
    assert.equal(size(pasted), size(stored));
    assert.equal(size(pasted), '800 560');
    // compare reports the number of differing pixels on standard error.
    const compared = spawnSync('compare', ['-metric', 'AE', stored, pasted, 'null:'], { encoding: 'utf8' });
    assert.equal(compared.status, 0, compared.stderr);
    assert.equal(Number(compared.stderr.trim().split(' ')[0]), 0, 'every pixel the same');

    // Open folder: the default program for folders is asked to show the print folder.
    const printFolder = path.join(home.env.TMPDIR, 'brenwick_print_images');
    await waitUntil(() => desktop.folders.handed().length > 0, { what: 'the folder handler started' });
    const shown = desktop.folders.handed().join('\n');
    assert.ok([printFolder, `file://${printFolder}`].includes(decodeURI(shown)), shown);

    // Save: the native folder chooser; a typed location picks the folder.
    const chooser = await dialogWindow('폴더 선택', launcher);
    await settledLook(stage.screen.display, { window: chooser, what: 'the folder chooser drawn' });
    screenshot(stage.screen.display, 'desktop-1-chooser');
    keys(chooser, 'ctrl+l', { type: `${chosen}/` }, 'Return');
    await waitUntil(() => replies(run, 'save_to_folder').length >= 1, { what: 'the first save' });
    const saved = path.join(chosen, 'brenwick-photo.png');
    assert.match(replies(run, 'save_to_folder')[0], /"success":true/);
    // The tool's picture, byte for byte as the copy received it.
    const picture = readFileSync(stored);
    assert.ok(readFileSync(saved).equals(picture), 'the first save holds the picture');

    // The second save starts in the chosen folder: accepting at once saves
    // there, over what the folder then holds (other bytes, put there while
    // the chooser is open, so that only a save that writes gives the picture).
    const second = await dialogWindow('폴더 선택', launcher);
    writeFileSync(saved, 'a file the second save must replace');
    await settledLook(stage.screen.display, { window: second, what: 'the second folder chooser drawn' });
    keys(second, 'Return');
    await waitUntil(() => replies(run, 'save_to_folder').length >= 2, { what: 'the second save' });
    assert.match(replies(run, 'save_to_folder')[1], /"success":true/);
    assert.ok(replies(run, 'save_to_folder')[1].includes(saved), replies(run, 'save_to_folder')[1]);
    assert.ok(readFileSync(saved).equals(picture), 'the second save wrote the picture');
    assert.deepEqual(readdirSync(chosen), ['brenwick-photo.png']);

    // Print: one dialog for the batch of three, printed to a PDF file.
    const dialog = await dialogWindow('Print', launcher);
    await waitUntil(() => replies(run, 'execute_print').length, { what: 'the print reply' });
    assert.match(replies(run, 'execute_print')[0], /"success":true/);
    assert.deepEqual(readdirSync(printFolder).sort(), ['print_001.png', 'print_002.png', 'print_003.png']);
    // The printer list fills in a moment; the only printer is "Print to
    // File", which a Down selects; Return on it prints.
    const filled = await settledLook(stage.screen.display, { window: dialog, what: 'the printer list filled' });
    keys(dialog, 'Down');
    await settledLook(stage.screen.display, { window: dialog, changedFrom: filled, what: 'the printer selected' });
    screenshot(stage.screen.display, 'desktop-2-print');
    keys(dialog, 'Return');
    const pdf = path.join(home.root, 'output.pdf');
    await waitUntil(() => existsSync(pdf), { what: 'the printed PDF' });
    await waitUntil(() => pdfPages(pdf) === 3 && readFileSync(pdf, 'latin1').includes('%%EOF'),
      { what: 'three pages in the PDF' });

    // Share, from the launcher's own page: back to the main view, down to
    // the footer's recommendation button, then the modal's first choice.
    const origin = clientArea(stage.screen.display, launcher);
    click(stage.screen.display, origin.x + 50, origin.y + 22);
    await waitUntil(() => findToolCards(stage.screen.display).length >= 3, { what: 'the main view again' });
    click(stage.screen.display, origin.x + 40, origin.y + origin.height / 2);
    keys(launcher, 'End');
    await settledLook(stage.screen.display, { what: 'the smooth scroll ended' });
    const footerButton = await waitUntil(() => findFooterButton(origin), { what: 'the recommendation button' });
    click(stage.screen.display, footerButton.x, footerButton.y);
    const choice = await waitUntil(() => findFirstModalButton(origin), { what: 'the share choices' });
    screenshot(stage.screen.display, 'desktop-3-share-modal');
    click(stage.screen.display, choice.x, choice.y);
    const box = await dialogWindow('공유', launcher);
    const shared = xclip(stage.screen.display, 'UTF8_STRING').toString();
    assert.ok(shared.includes(`${contentServer}/download/brenwick-setup.exe`), shared);
    assert.ok(shared.includes('브렌윅 - 수업 준비 도우미'), shared);
    assert.equal(xclip(stage.screen.display, 'text/uri-list').toString().trim(), `${contentServer}/download/brenwick-setup.exe`);
    screenshot(stage.screen.display, 'desktop-4-shared');
    keys(box, 'Return');
  } finally {
    await run.stop();
    home.remove();
  }
});

// Another local user's preparations in a shared temporary folder (TMPDIR
// here, as /tmp would be): the print folder's name taken by a folder of
// theirs and the clipboard file's name by a link to one of our files. The
// program keeps its files in the runtime folder instead, and neither its
// start-up cleanup nor its commands touch what was prepared.
test('prepared names in a shared temporary folder are never used', async () => {
  const home = makeHome();
  const shared = path.join(home.root, 'shared-tmp');
  mkdirSync(shared);
  chmodSync(shared, 0o1777);
  const theirs = path.join(shared, 'brenwick_print_images');
  mkdirSync(theirs);
  chmodSync(theirs, 0o777);
  writeFileSync(path.join(theirs, 'print_001.png'), 'theirs');
  if (process.getuid() === 0) execFileSync('chown', ['-R', '65534:65534', theirs]);
  const victim = path.join(home.root, 'my-notes.txt');
  writeFileSync(victim, 'keep');
  symlinkSync(victim, path.join(shared, 'brenwick_clipboard_temp.png'));
  const env = {
    BRENWICK_PAGE_CONSOLE: '1', BRENWICK_EXTRA_CA_FILE: stage.service.caFile, PATH: '/usr/local/bin:/usr/bin:/bin', TMPDIR: shared,
  };
  const photo = await stage.service.request('POST', `/_control/tool?id=photo-print&url=${encodeURIComponent(`${contentServer}/tools/photo/?auto=store,copy`)}`);
  assert.equal(photo.status, 200, photo.body);
  const login = 'quillo://login?memNo=1234&memName=%EA%B9%80%EB%AF%BC%EC%A7%80';
  const run = launch({ home, display: stage.screen.display, args: [login], extraEnv: env });
  try {
    await run.waitForLine('🧹 캐시 정리 완료');
    assert.ok(!run.stdout.some((l) => l.includes(theirs)), 'the cleanup leaves their folder alone');
    await findWindow(stage.screen.display, '브렌윅');
    await waitUntil(() => run.stderr.some((l) => l.includes('✅ 딥링크 로그인 성공:')), { what: 'login' });
    await openFirstTool(run);
    await waitUntil(() => replies(run, 'copy_image_result').length, { what: 'the copy reply' });
    const own = path.join(home.env.XDG_RUNTIME_DIR, 'brenwick_print_images', 'print_001.png');
    assert.ok(replies(run, 'print_borderless')[0].includes(own), replies(run, 'print_borderless')[0]);
    assert.match(replies(run, 'copy_image_result')[0], /"success":true/);
    assert.ok(existsSync(path.join(home.env.XDG_RUNTIME_DIR, 'brenwick_clipboard_temp.png')));
    assert.equal(readFileSync(path.join(theirs, 'print_001.png'), 'utf8'), 'theirs');
    assert.deepEqual(readdirSync(theirs), ['print_001.png']);
    assert.equal(readFileSync(victim, 'utf8'), 'keep');
  } finally {
    await run.stop();
    home.remove();
  }
});
