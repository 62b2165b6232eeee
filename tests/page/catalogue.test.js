'use strict';
// Tool catalogue (tabs, grid, icons, load failures) and the notice (time window,
// dismissal, modal, link).

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const MARKUP = '<b id="injected">굵게</b> & "따옴표" \'홑\'';

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function open(options) {
  const opened = await h.openLauncher(browser, { notice: { show: false }, ...options });
  await h.settle(opened.page);
  return opened;
}

function tabs(page) {
  return page.evaluate(() => [...document.querySelectorAll('#categoryTabs .category-tab')]
    .map((tab) => (tab.classList.contains('active') ? '*' : '') + tab.textContent));
}

function cards(page) {
  return page.evaluate(() => {
    const grid = document.getElementById('toolsGrid');
    const error = grid.querySelector('.error-message');
    if (error) return error.textContent;
    return [...grid.querySelectorAll('.tool-card .tool-name')].map((name) => name.textContent);
  });
}

function tool(id, category, extra = {}) {
  return { id, name: id, category, url: 'https://tools.velmora.net/' + id, icon: '🎨', ...extra };
}

describe('tabs and grid', () => {
  const CATALOGUE = {
    categories: ['사진', '글씨', '꾸미기'],
    tools: [tool('a', '사진'), tool('b', '글씨'), tool('c', '사진'), tool('d', '없는분류')],
  };
  // Each case: a catalogue, the tab clicked (null: none) and what is shown.
  const CASES = [
    { name: 'all tools under 전체 in catalogue order', catalogue: CATALOGUE, click: null, tabs: ['*전체', '사진', '글씨', '꾸미기'], cards: ['a', 'b', 'c', 'd'] },
    { name: 'a category keeps its own tools in order', catalogue: CATALOGUE, click: '사진', tabs: ['전체', '*사진', '글씨', '꾸미기'], cards: ['a', 'c'] },
    { name: 'a category without tools shows the empty message', catalogue: CATALOGUE, click: '꾸미기', tabs: ['전체', '사진', '글씨', '*꾸미기'], cards: '😅 등록된 도구가 없습니다.' },
    { name: 'no categories gives the single tab with all tools', catalogue: { tools: [tool('a', 'x'), tool('b', 'y')] }, click: null, tabs: ['*전체'], cards: ['a', 'b'] },
    { name: 'an empty tool list shows the empty message', catalogue: { tools: [], categories: ['사진'] }, click: null, tabs: ['*전체', '사진'], cards: '😅 등록된 도구가 없습니다.' },
    { name: 'a document without tools shows the empty message', catalogue: {}, click: null, tabs: ['*전체'], cards: '😅 등록된 도구가 없습니다.' },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context } = await open({ catalogue: testCase.catalogue });
      if (testCase.click) await page.locator('.category-tab', { hasText: testCase.click }).click();
      assert.deepEqual(await tabs(page), testCase.tabs);
      assert.deepEqual(await cards(page), testCase.cards);
      await context.close();
    });
  }

  test('back to 전체 after a category shows everything again', async () => {
    const { page, context } = await open({ catalogue: CATALOGUE });
    await page.locator('.category-tab', { hasText: '글씨' }).click();
    await page.locator('.category-tab', { hasText: '전체' }).click();
    assert.deepEqual(await cards(page), ['a', 'b', 'c', 'd']);
    await context.close();
  });

  test('names, descriptions and categories with markup characters show literally', async () => {
    const catalogue = { categories: [MARKUP], tools: [{ id: 'm', name: MARKUP, description: MARKUP, category: MARKUP, url: 'https://tools.velmora.net/m', icon: MARKUP }] };
    const { page, context } = await open({ catalogue });
    await page.locator('.category-tab').nth(1).click();
    const shown = await page.evaluate(() => ({
      injected: document.querySelectorAll('#injected').length,
      tab: document.querySelector('.category-tab.active').textContent,
      icon: document.querySelector('.tool-icon').textContent,
      name: document.querySelector('.tool-name').textContent,
      desc: document.querySelector('.tool-desc').textContent,
    }));
    assert.deepEqual(shown, { injected: 0, tab: MARKUP, icon: MARKUP, name: MARKUP, desc: MARKUP });
    await context.close();
  });

  test('a tool without a description shows an empty second line', async () => {
    const { page, context } = await open({ catalogue: { tools: [tool('a', 'x')] } });
    assert.equal(await page.locator('.tool-desc').textContent(), '');
    await context.close();
  });
});

describe('icons', () => {
  // Each case: icon fields and the expected icon (an image address or a text).
  const CASES = [
    { name: 'iconUrl path on the content server', fields: { iconUrl: '/icons/a.png', icon: '🎨' }, image: h.CONTENT + '/icons/a.png' },
    { name: 'absolute iconUrl as it comes', fields: { iconUrl: 'https://cdn.example/a.png' }, image: 'https://cdn.example/a.png' },
    { name: 'relative iconUrl against the page', fields: { iconUrl: 'icons/a.png' }, image: h.PAGE_ORIGIN + '/icons/a.png' },
    { name: 'icon that is an address', fields: { icon: 'http://cdn.example/b.png' }, image: 'http://cdn.example/b.png' },
    { name: 'icon that is a path', fields: { icon: '/b.png' }, image: h.CONTENT + '/b.png' },
    { name: 'emoji icon', fields: { icon: '✂️' }, text: '✂️' },
    { name: 'no icon at all', fields: {}, text: '🔧' },
    { name: 'empty icon and iconUrl', fields: { icon: '', iconUrl: '' }, text: '🔧' },
  ];
  test('each card draws its icon', async () => {
    const catalogue = { tools: CASES.map((testCase, index) => ({ id: 'i' + index, name: '도구 ' + index, url: 'https://tools.velmora.net/x', ...testCase.fields })) };
    const { page, context } = await open({ catalogue });
    const icons = await page.evaluate(() => [...document.querySelectorAll('.tool-icon')].map((icon) => {
      const image = icon.querySelector('img');
      return image ? { image: image.src, alt: image.alt, size: [getComputedStyle(image).width, getComputedStyle(image).objectFit] } : { text: icon.textContent };
    }));
    CASES.forEach((testCase, index) => {
      const expected = testCase.image
        ? { image: testCase.image, alt: '도구 ' + index, size: ['60px', 'contain'] }
        : { text: testCase.text };
      assert.deepEqual(icons[index], expected, testCase.name);
    });
    await context.close();
  });
});

describe('catalogue failures', () => {
  const CASES = [
    { name: 'unreachable', catalogue: { abort: true } },
    { name: 'not JSON', catalogue: { raw: '<html>oops</html>' } },
    { name: 'tools that is no list', catalogue: { tools: { a: 1 } } },
  ];
  for (const testCase of CASES) {
    test('a catalogue ' + testCase.name + ' shows the error block and keeps the first tab', async () => {
      const { page, context, record } = await open({ catalogue: testCase.catalogue });
      assert.deepEqual(await page.evaluate(() => {
        const block = document.querySelector('#toolsGrid .error-message');
        return [block.firstChild.textContent, block.lastElementChild.textContent, getComputedStyle(block.lastElementChild).fontSize];
      }), ['😅 도구 목록을 불러올 수 없습니다.', '잠시 후 다시 시도해주세요.', '14.4px']);
      assert.deepEqual(await tabs(page), ['*전체']);
      const failures = h.logsStartingWith(record, '데이터 로드 실패:');
      assert.equal(failures.length, 1);
      assert.equal(failures[0].type, 'error');
      await page.locator('.category-tab').click();
      assert.match(await page.locator('#toolsGrid').textContent(), /불러올 수 없습니다/);
      await context.close();
    });
  }

  test('an unsuccessful status with a JSON body is still used', async () => {
    const { page, context } = await open({ catalogue: { status: 500, body: { tools: [tool('a', 'x')] } } });
    assert.deepEqual(await cards(page), ['a']);
    await context.close();
  });
});

describe('notice', () => {
  const NOW = new Date('2025-03-05T12:00:00+09:00');
  // Each case: a notice document and the banner text (null: no banner) with the log lines.
  const CASES = [
    { name: 'title shown', notice: { id: 1, show: true, title: '제목', message: '내용' }, banner: '제목' },
    { name: 'message only', notice: { id: 1, show: true, message: '내용만' }, banner: '내용만' },
    { name: 'show false', notice: { id: 1, show: false, title: '제목' }, banner: null },
    { name: 'show true as text', notice: { id: 1, show: 'true', title: '제목' }, banner: null },
    { name: 'empty title and message', notice: { id: 1, show: true, title: '', message: '' }, banner: null },
    { name: 'future start', notice: { show: true, title: 't', startDate: '2025-03-05T12:00:01+09:00' }, banner: null, log: '공지 시작 전' },
    { name: 'past end', notice: { show: true, title: 't', endDate: '2025-03-05T11:59:59+09:00' }, banner: null, log: '공지 종료됨' },
    { name: 'both bounds equal to now', notice: { show: true, title: 't', startDate: '2025-03-05T12:00:00+09:00', endDate: '2025-03-05T12:00:00+09:00' }, banner: 't' },
    { name: 'local time without offset', notice: { show: true, title: 't', startDate: '2025-03-05T12:00:01' }, banner: null, log: '공지 시작 전' },
    { name: 'date alone means midnight UTC', notice: { show: true, title: 't', endDate: '2025-03-05' }, banner: null, log: '공지 종료됨' },
    { name: 'unreadable dates leave the bounds open', notice: { show: true, title: 't', startDate: 'soon', endDate: 'later' }, banner: 't' },
    { name: 'markup shown literally', notice: { show: true, title: MARKUP }, banner: MARKUP },
    { name: 'unreachable', notice: { abort: true }, banner: null, log: '공지사항 없음' },
    { name: 'not JSON', notice: { raw: 'nope' }, banner: null, log: '공지사항 없음' },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context, record } = await open({ notice: testCase.notice, now: NOW, catalogue: { tools: [] } });
      const shown = await page.evaluate(() => document.getElementById('noticeBanner').classList.contains('show'));
      assert.equal(shown, testCase.banner !== null);
      if (testCase.banner !== null) assert.equal(await page.locator('#noticeText').textContent(), testCase.banner);
      const noticeLogs = record.logs.filter((line) => /^공지/.test(line.text)).map((line) => line.text);
      assert.deepEqual(noticeLogs, testCase.log ? [testCase.log] : []);
      assert.equal(await page.locator('#injected').count(), 0);
      await context.close();
    });
  }

  const DISMISSAL = [
    { name: 'the same text id stays hidden', first: 'n-1', second: 'n-1', shownAgain: false, stored: 'n-1' },
    { name: 'another id is shown', first: 'n-1', second: 'n-2', shownAgain: true, stored: 'n-1' },
    { name: 'a number id stays hidden', first: 42, second: 42, shownAgain: false, stored: '42' },
    { name: 'a notice without id is shown again and stores nothing', first: undefined, second: undefined, shownAgain: true, stored: null },
  ];
  for (const testCase of DISMISSAL) {
    test('closing the banner: ' + testCase.name, async () => {
      let notice = { id: testCase.first, show: true, title: '알림' };
      const { page, context } = await open({ notice: (route) => h.answerDocument(route, notice), catalogue: { tools: [] } });
      await page.locator('.notice-close').click();
      assert.equal(await page.locator('#noticeBanner.show').count(), 0);
      assert.equal(await page.locator('#noticeModal.show').count(), 0, 'the close button does not open the details');
      assert.equal(await page.evaluate(() => localStorage.getItem('dismissed_notice')), testCase.stored);
      notice = { id: testCase.second, show: true, title: '알림' };
      await page.reload();
      await h.settle(page);
      assert.equal(await page.locator('#noticeBanner.show').count(), testCase.shownAgain ? 1 : 0);
      await context.close();
    });
  }

  const DETAILS = [
    { name: 'all fields', notice: { id: 1, show: true, title: '제목', message: '첫 줄\n  둘째 줄', image: '/img/n.png', url: 'https://www.velmora.net/news' },
      expected: { title: '제목', message: '첫 줄\n  둘째 줄', images: [h.CONTENT + '/img/n.png'], links: ['🔗 자세히 보기'], whiteSpace: 'pre-wrap' } },
    { name: 'message only', notice: { id: 1, show: true, message: MARKUP, image: 'https://cdn.example/n.png' },
      expected: { title: '📢 공지사항', message: MARKUP, images: ['https://cdn.example/n.png'], links: [], whiteSpace: 'pre-wrap' } },
  ];
  for (const testCase of DETAILS) {
    test('details: ' + testCase.name, async () => {
      const { page, context } = await open({ notice: testCase.notice, catalogue: { tools: [] } });
      await page.locator('#noticeText').click();
      const modal = await page.evaluate(() => ({
        title: document.getElementById('noticeModalTitle').textContent,
        message: document.getElementById('noticeModalMessage').textContent,
        images: [...document.querySelectorAll('#noticeModalImage img')].map((image) => image.src),
        links: [...document.querySelectorAll('#noticeModalLink button')].map((button) => button.textContent),
        whiteSpace: getComputedStyle(document.getElementById('noticeModalMessage')).whiteSpace,
      }));
      assert.deepEqual(modal, testCase.expected);
      await page.locator('#noticeModal .modal-btn.secondary').click();
      assert.equal(await page.locator('#noticeModal.show').count(), 0);
      assert.equal(await page.locator('#noticeBanner.show').count(), 1);
      await context.close();
    });
  }

  test('the link button opens externally in desktop mode, a refusal stays silent', async () => {
    const notice = { id: 1, show: true, title: 't', url: 'https://www.velmora.net/news' };
    const { page, context, record } = await open({ notice, desktop: { open: { reject: 'refused' } }, catalogue: { tools: [] } });
    await page.locator('#noticeBanner').click();
    await page.locator('#noticeModalLink button').click();
    await page.waitForFunction(() => window.__calls.some((call) => call.kind === 'open'));
    assert.deepEqual(await h.desktopCalls(page, 'open'), [{ kind: 'open', address: notice.url }]);
    assert.equal(await page.locator('#noticeModal.show').count(), 1);
    assert.deepEqual(record.logs.filter((line) => line.text.includes('refused')), []);
    await context.close();
  });

  test('the link button opens a new window in browser mode; a script address is not opened', async () => {
    let notice = { id: 1, show: true, title: 't', url: 'https://www.velmora.net/news' };
    const { page, context, record } = await open({ notice: (route) => h.answerDocument(route, notice), catalogue: { tools: [] } });
    await page.locator('#noticeBanner').click();
    const popup = context.waitForEvent('page');
    await page.locator('#noticeModalLink button').click();
    await (await popup).waitForLoadState();
    assert.ok(record.toolRequests.includes(notice.url));

    notice = { id: 2, show: true, title: 't', url: 'javascript:document.title="pwned"' };
    await page.reload();
    await h.settle(page);
    await page.locator('#noticeBanner').click();
    await page.locator('#noticeModalLink button').click();
    assert.equal(context.pages().length, 2);
    assert.equal(h.logsStartingWith(record, '❌ 열 수 없는 공지 링크:').length, 1);
    await context.close();
  });
});
