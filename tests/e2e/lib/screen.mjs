// Looking at the screen and using the mouse as a person would: screenshots,
// raw pixels, a window's content area, clicks, and finding the launcher's
// tool cards by their look (white cards on the purple page).
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { repoRoot, waitUntil } from './harness.mjs';

export const artifactsDir = path.join(repoRoot, 'tests/e2e/artifacts');

export function screenshot(display, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display } });
  return file;
}

// What `window` (the whole screen by default) shows, as raw pixels.
function look(display, window = 'root') {
  return execFileSync('import', ['-window', window, '-depth', '8', 'rgb:-'],
    { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 * 1024 * 1024 });
}

// Waits until `window` (the whole screen by default) shows the same in two
// looks a quarter of a second apart: a dialog has finished drawing, a list
// has filled in, a smooth scroll has ended. With `changedFrom` (an earlier
// look) the settled picture must also differ from that one: the screen has
// answered something. Returns the settled look.
export async function settledLook(display, { window = 'root', changedFrom, what = 'the screen to settle', timeout = 15000 } = {}) {
  let last;
  return waitUntil(() => {
    const now = look(display, window);
    const settled = last && now.equals(last) && !(changedFrom && now.equals(changedFrom));
    last = now;
    return settled ? now : undefined;
  }, { what, timeout, interval: 250 });
}

// The whole screen as raw pixels (startDisplay's screen is 1920 wide):
// `pixel(x, y)` gives [r, g, b].
export function rawScreen(display) {
  const data = look(display);
  const width = 1920;
  const pixel = (x, y) => {
    const i = (y * width + x) * 3;
    return [data[i], data[i + 1], data[i + 2]];
  };
  return { data, pixel, width, height: data.length / (3 * width) };
}

// A window's content area on the screen, without its frame (xdotool's
// geometry counts the frame twice, xwininfo's absolute corner does not).
export function clientArea(display, id) {
  const info = execFileSync('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: display } }).toString();
  const read = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
}

// A left click at a screen point.
export function click(display, x, y) {
  execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1'],
    { env: { ...process.env, DISPLAY: display } });
}

// A left click in the middle of `rect`, a rectangle in the page's own
// coordinates (as a probe page reports its elements), inside `area`.
export function clickInto(display, area, rect) {
  click(display, area.x + rect.x + rect.width / 2, area.y + rect.y + rect.height / 2);
}

// The columns of tool cards visible on the screen, top to bottom and left to
// right, as screen rectangles: runs of pure white as wide as a card (the
// wide schedule box and the header are not). A column's cards may merge into
// one rectangle; its top is the top of the first card.
export function findToolCards(display) {
  const { data, width, height } = rawScreen(display);
  const isWhite = (x, y) => {
    const i = (y * width + x) * 3;
    return data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
  };
  const rows = [];
  for (let y = 0; y < height; y += 2) {
    const runs = [];
    let start = -1;
    for (let x = 0; x <= width; x += 1) {
      const white = x < width && isWhite(x, y);
      if (white && start < 0) start = x;
      if (!white && start >= 0) {
        if (x - start >= 150 && x - start <= 300) runs.push({ left: start, right: x });
        start = -1;
      }
    }
    if (runs.length >= 2) rows.push({ y, runs });
  }
  // Rows crossing a card's text break its white run, so runs are joined into
  // a card by their left edge across small vertical gaps.
  const cards = [];
  for (const row of rows) {
    for (const run of row.runs) {
      const card = cards.find((c) => Math.abs(c.left - run.left) <= 3 && row.y - c.bottom <= 60);
      if (card) {
        card.bottom = row.y;
      } else {
        cards.push({ left: run.left, right: run.right, top: row.y, bottom: row.y });
      }
    }
  }
  return cards.filter((c) => c.bottom - c.top > 80).sort((a, b) => a.top - b.top || a.left - b.left);
}
