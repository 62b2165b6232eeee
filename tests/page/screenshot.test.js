'use strict';
// One picture of the main view (member logged in, catalogue loaded, notice shown) for a
// human to look at: tests/page/artifacts/main-view.png (not committed). Its pixels are
// checked too: a page that draws nothing, or draws without its style, does not pass.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');
const { decodePng } = require('./png');

const ICON_SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 60"><rect width="60" height="60" rx="14" fill="#8b5cf6"/><circle cx="30" cy="30" r="14" fill="#fde68a"/></svg>';

const CATALOGUE = {
  categories: ['사진', '글씨', '꾸미기'],
  tools: [
    { id: 'split', name: '사진 쪼개기', description: '사진을 여러 장으로 나눠 인쇄해요', category: '사진', url: 'https://tools.velmora.net/split', icon: '✂️' },
    { id: 'frame', name: '사진 액자', description: '사진에 예쁜 테두리를 둘러요', category: '사진', url: 'https://tools.velmora.net/frame', iconUrl: '/icons/frame.svg' },
    { id: 'callig', name: '캘리그래피', description: '손글씨 느낌의 글자를 만들어요', category: '글씨', url: 'https://tools.velmora.net/callig', icon: '🖋️' },
    { id: 'name', name: '이름표 <만들기>', description: '"우리 반" 이름표를 한 번에', category: '글씨', url: 'https://tools.velmora.net/name', icon: '🏷️' },
    { id: 'garland', name: '가랜드 만들기', description: '교실을 꾸미는 가랜드', category: '꾸미기', url: 'https://tools.velmora.net/garland', icon: '🎉' },
    { id: 'misc', name: '기타 도구', category: '꾸미기', url: 'https://tools.velmora.net/misc' },
  ],
};

// How far a channel may stray from the expected colour: anti-aliasing and the browser's
// colour handling, not another colour.
const TOLERANCE = 12;
const near = (pixel, colour, tolerance = TOLERANCE) => pixel.every((value, i) => Math.abs(value - colour[i]) <= tolerance);

// The pixels in `rect` (CSS pixels, the screenshot's own at scale 1) that are `colour`.
function countNear(picture, rect, colour) {
  let count = 0;
  for (let y = Math.ceil(rect.y); y < Math.floor(rect.y + rect.height); y += 1) {
    for (let x = Math.ceil(rect.x); x < Math.floor(rect.x + rect.width); x += 1) {
      if (near(picture.pixel(x, y), colour)) count += 1;
    }
  }
  return count;
}

function differingPixels(a, b) {
  let count = 0;
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      if (!near(a.pixel(x, y), b.pixel(x, y), 0)) count += 1;
    }
  }
  return count;
}

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

test('main view at 1400 x 900', async () => {
  const { page, context } = await h.openLauncher(browser, {
    catalogue: CATALOGUE,
    notice: { id: 3, show: true, title: '새 학기 맞이 <신규 도구> 업데이트 안내', message: '자세한 내용은 공지를 확인하세요.' },
    events: { events: [{ date: '2025-03-03' }, { date: '2025-03-05' }, { date: '2025-03-05' }] },
    storage: { user_info: JSON.stringify({ memNo: '1001', name: '김하늘 선생님' }), auth_token: '1001' },
    now: new Date('2025-03-05T10:00:00+09:00'),
    desktop: { invoke: { get_app_version: { resolve: '1.0.1' } } },
  });
  await context.route(h.CONTENT + '/icons/**', (route) => route.fulfill({ status: 200, contentType: 'image/svg+xml', body: ICON_SVG }));
  await page.reload();
  await h.settle(page);
  await page.waitForFunction(() => [...document.images].every((image) => image.complete && image.naturalWidth > 0));
  const file = path.join(__dirname, 'artifacts', 'main-view.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const picture = decodePng(await page.screenshot({ path: file }));
  assert.deepEqual([picture.width, picture.height], [1400, 900]);

  // Against a blank page of the same size: most of the view is drawn (the purple
  // background alone covers more than half of it).
  const blankPage = await context.newPage();
  await blankPage.setContent('<!DOCTYPE html><title>blank</title>');
  const blank = decodePng(await blankPage.screenshot());
  assert.ok(differingPixels(picture, blank) > (1400 * 900) / 2, 'the view differs from a blank page');

  // The header's colours, as the page's style gives them, where the page lays the header
  // out: its white bar over the background, the logo's letters, the member's name and the
  // start of the button's gradient; and under the notice banner the page's own
  // background at its left edge.
  const look = await page.evaluate(() => {
    const rgb = (text) => (text.match(/rgba?\((\d+), (\d+), (\d+)/) || []).slice(1, 4).map(Number);
    const of = (selector) => {
      const element = document.querySelector(selector);
      const style = getComputedStyle(element);
      const gradient = rgb(style.backgroundImage);
      return {
        rect: element.getBoundingClientRect().toJSON(),
        colour: rgb(style.color),
        background: gradient.length ? gradient : rgb(style.backgroundColor),
      };
    };
    return { header: of('.header'), logo: of('.logo'), name: of('#userInfo'), button: of('#loginBtn'), banner: of('#noticeBanner'), body: of('body') };
  });
  const { header, logo, name, button, banner, body } = look;
  const bar = picture.pixel(Math.round(header.rect.x + 5), Math.round(header.rect.y + 5));
  assert.ok(near(bar, header.background), `the header's bar: ${bar}, not ${header.background}`);
  assert.ok(countNear(picture, logo.rect, logo.colour) > 50, `the logo's letters in ${logo.colour}`);
  assert.ok(countNear(picture, name.rect, name.colour) > 20, `the member's name in ${name.colour}`);
  const buttonLeft = picture.pixel(Math.round(button.rect.x + 10), Math.round(button.rect.y + button.rect.height / 2));
  assert.ok(near(buttonLeft, button.background, 20), `the button's background: ${buttonLeft}, not ${button.background}`);
  const below = picture.pixel(1, Math.round(banner.rect.y + banner.rect.height + 4));
  assert.ok(near(below, body.background, 20), `the page's background: ${below}, not ${body.background}`);
  await context.close();
});
