'use strict';
// One picture of the main view (member logged in, catalogue loaded, notice shown) for a
// human to look at: tests/page/artifacts/main-view.png (not committed).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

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
  await page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 0);
  await context.close();
});
