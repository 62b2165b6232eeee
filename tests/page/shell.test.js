'use strict';
// Page shell: document, layout, look, modes, start-up, version label and update prompt.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness');

const CATALOGUE = {
  categories: ['사진'],
  tools: [{ id: 'split', name: '사진 쪼개기', description: '사진을 나눠요', category: '사진', url: 'https://tools.velmora.net/split', icon: '✂️' }],
};
const NOTICE = { id: 'n1', show: true, title: '공지 제목', message: '공지 내용' };

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function open(options) {
  const opened = await h.openLauncher(browser, { catalogue: CATALOGUE, notice: NOTICE, ...options });
  await h.settle(opened.page);
  return opened;
}

describe('document and layout', () => {
  test('the document carries its language, title, viewport and initial regions', async () => {
    const { page, context } = await h.openLauncher(browser, { catalogue: () => new Promise(() => {}), notice: NOTICE });
    const facts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name=viewport]').content,
      logo: document.querySelector('header.header .logo').textContent,
      userInfo: document.querySelector('#userInfo.user-info').textContent,
      loginBtn: document.querySelector('#loginBtn.btn-login').textContent,
      bannerShown: document.querySelector('#noticeBanner.notice-banner').classList.contains('show'),
      sectionTitle: document.querySelector('main.main-content .section-title').textContent,
      tabs: [...document.querySelectorAll('#categoryTabs .category-tab')].map((tab) => [tab.textContent, tab.classList.contains('active')]),
      loading: document.querySelector('#toolsGrid.tools-grid .loading').textContent,
      version: document.querySelector('#appVersion').textContent,
      share: document.querySelector('footer .btn-share').textContent,
      toolTitle: document.querySelector('.webview-container .webview-header #webviewTitle.webview-title').textContent,
      back: document.querySelector('.webview-header .btn-back').textContent,
      frame: document.querySelector('#webviewFrame.webview-frame').tagName,
      shownModals: [...document.querySelectorAll('.modal-overlay.show')].length,
      mainOrder: [...document.querySelector('main').children].map((child) => child.id || child.className),
    }));
    assert.deepEqual(facts, {
      lang: 'ko', title: '브렌윅', charset: 'UTF-8', viewport: 'width=device-width, initial-scale=1.0',
      logo: '🎓 브렌윅', userInfo: '', loginBtn: '로그인', bannerShown: false, sectionTitle: '🧰 도구 목록',
      tabs: [['전체', true]], loading: '⏳ 도구 목록을 불러오는 중...', version: 'v1.0.0',
      share: '💌 친구에게 추천하기', toolTitle: '도구', back: '← 뒤로', frame: 'IFRAME', shownModals: 0,
      mainOrder: ['scheduleSection', 'section-title', 'categoryTabs', 'toolsGrid'],
    });
    await context.close();
  });

  test('the build-settings block is one line and the only source of the host names', () => {
    const page = fs.readFileSync(require.resolve('../../ui/index.html'), 'utf8');
    const blocks = page.match(/\/\*build-settings\*\/[^\n]*\/\*end-build-settings\*\//g);
    assert.equal(blocks.length, 1);
    assert.equal(blocks[0], '/*build-settings*/{"serviceDomain": "velmora.net", "mainHost": "www.velmora.net", "contentHost": "content.velmora.net"}/*end-build-settings*/');
    const outsideBlock = page.replace(blocks[0], '');
    assert.doesNotMatch(outsideBlock, /velmora\.net/);
  });

  test('the page works although the web-font service cannot be reached', async () => {
    const { page, context, record } = await open();
    assert.equal(record.fontRequests, 1);
    assert.equal(await page.locator('.tool-card').count(), 1);
    await context.close();
  });
});

describe('look', () => {
  // Computed values of representative rows of the look; gradients are at 135 degrees.
  const LOOK = [
    ['body', 'backgroundImage', 'linear-gradient(135deg, rgb(76, 81, 191) 0%, rgb(118, 75, 162) 100%)'],
    ['body', 'boxSizing', 'border-box'],
    ['.header', 'backgroundColor', 'rgba(255, 255, 255, 0.95)'],
    ['.header', 'padding', '15px 25px'],
    ['.header', 'boxShadow', 'rgba(0, 0, 0, 0.1) 0px 2px 10px 0px'],
    ['.logo', 'fontWeight', '800'],
    ['.logo', 'color', 'rgb(76, 29, 149)'],
    ['.header-right', 'gap', '15px'],
    ['.btn-login', 'backgroundImage', 'linear-gradient(135deg, rgb(109, 40, 217) 0%, rgb(124, 58, 237) 100%)'],
    ['.btn-login', 'borderRadius', '20px'],
    ['.notice-banner.show', 'display', 'flex'],
    ['.notice-banner', 'backgroundImage', 'linear-gradient(135deg, rgb(245, 158, 11) 0%, rgb(251, 191, 36) 100%)'],
    ['.main-content', 'maxWidth', '1400px'],
    ['.main-content', 'padding', '30px'],
    ['.category-tab.active', 'backgroundColor', 'rgb(255, 255, 255)'],
    ['.category-tab.active', 'color', 'rgb(76, 29, 149)'],
    ['.tools-grid', 'rowGap', '20px'],
    ['.tool-card', 'borderRadius', '20px'],
    ['.tool-card', 'padding', '25px 20px'],
    ['.tool-icon', 'fontSize', '48px'],
    ['.tool-name', 'color', 'rgb(31, 41, 55)'],
    ['.tool-desc', 'fontSize', '13.6px'],
    ['.footer', 'color', 'rgba(255, 255, 255, 0.9)'],
    ['.btn-share', 'backgroundColor', 'rgba(255, 255, 255, 0.2)'],
    ['.webview-container', 'zIndex', '1000'],
    ['.webview-container', 'position', 'fixed'],
    ['.webview-header', 'backgroundColor', 'rgb(76, 29, 149)'],
    ['#loginModal', 'zIndex', '2000'],
    ['#loginModal', 'backgroundColor', 'rgba(0, 0, 0, 0.7)'],
    ['#loginModal .modal-box', 'maxWidth', '420px'],
    ['#noticeModal .modal-box', 'maxWidth', '500px'],
    ['.modal-btn.secondary', 'backgroundColor', 'rgb(229, 231, 235)'],
    ['.schedule-section', 'padding', '20px 25px'],
    ['.view-btn.active', 'backgroundColor', 'rgb(124, 58, 237)'],
    ['.btn-schedule-full', 'backgroundImage', 'linear-gradient(135deg, rgb(109, 40, 217) 0%, rgb(124, 58, 237) 100%)'],
  ];

  test('elements look as designed', async () => {
    const { page, context } = await open();
    const actual = await page.evaluate((rows) => rows.map(([selector, property]) =>
      [selector, property, getComputedStyle(document.querySelector(selector))[property]]), LOOK);
    assert.deepEqual(actual, LOOK);
    const columns = await page.evaluate(() => getComputedStyle(document.querySelector('.tools-grid')).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 6, 'as many columns of at least 180px as fit into 1340px');
    await context.close();
  });

  test('a modal is not closed by a click on its overlay, only by Escape', async () => {
    const { page, context } = await open();
    await page.locator('#loginBtn').click();
    await page.mouse.click(5, 5);
    assert.equal(await page.locator('#loginModal').evaluate((modal) => modal.classList.contains('show')), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#loginModal').evaluate((modal) => modal.classList.contains('show')), false);
    await context.close();
  });

  test('the tool view hides the main view and gives it back unchanged', async () => {
    const { page, context } = await open({ storage: { user_info: JSON.stringify({ memNo: '7', name: '김' }) } });
    const visible = () => page.evaluate(() => ['.header', '#noticeBanner', '.main-content', '.footer', '.webview-container']
      .map((selector) => getComputedStyle(document.querySelector(selector)).display !== 'none'));
    assert.deepEqual(await visible(), [true, true, true, true, false]);
    await page.locator('.tool-card').click();
    assert.deepEqual(await visible(), [false, false, false, false, true]);
    await page.locator('.btn-back').click();
    assert.deepEqual(await visible(), [true, true, true, true, false]);
    assert.equal(await page.locator('#noticeText').textContent(), '공지 제목');
    await context.close();
  });
});

describe('modes and version label', () => {
  test('desktop mode shows the host version and logs the mode', async () => {
    const { page, context, record } = await open({ desktop: { invoke: { get_app_version: { resolve: '2.3.4' } } } });
    assert.equal(await page.locator('#appVersion').textContent(), 'v2.3.4');
    const [versionCall] = await h.desktopCalls(page, 'invoke');
    assert.deepEqual([versionCall.name, versionCall.argCount], ['get_app_version', 1]);
    assert.equal(h.logsStartingWith(record, '🖥️').length, 1);
    await context.close();
  });

  test('a rejected version request keeps the built-in label without a log', async () => {
    const { page, context, record } = await open({ desktop: { invoke: { get_app_version: { reject: '실패' } } } });
    assert.equal(await page.locator('#appVersion').textContent(), 'v1.0.0');
    assert.deepEqual(record.logs.filter((line) => line.type === 'error' && line.text.includes('실패')), []);
    assert.equal(await page.locator('.tool-card').count(), 1);
    await context.close();
  });

  test('browser mode keeps v1.0.0, checks no update and logs no desktop line', async () => {
    const { page, context, record } = await open();
    assert.equal(await page.locator('#appVersion').textContent(), 'v1.0.0');
    assert.equal(h.logsStartingWith(record, '🖥️').length, 0);
    assert.equal(h.logsStartingWith(record, '업데이트').length, 0);
    await context.close();
  });

  test('a build with its own host names uses them everywhere', async () => {
    const settings = { serviceDomain: 'localhost', mainHost: 'localhost:47801', contentHost: 'localhost:47802' };
    const { page, context } = await h.openLauncher(browser, { settings, catalogue: CATALOGUE });
    // The first load's own requests must be over before this test's route counts.
    await h.settle(page);
    const requests = [];
    await context.route(/^https:\/\/localhost:4780[12]\//, (route) => {
      const url = route.request().url();
      requests.push(url);
      if (url.includes('data.json')) return route.fulfill(h.json(CATALOGUE));
      if (url.includes('notice.json')) return route.fulfill(h.json({ show: false }));
      return route.fulfill({ status: 200, contentType: 'text/html', body: h.TOOL_PAGE });
    });
    await page.reload();
    await h.settle(page);
    await page.locator('#loginBtn').click();
    const popup = context.waitForEvent('page');
    await page.locator('.btn-web-login').click();
    await (await popup).waitForLoadState();
    assert.deepEqual(requests, [
      'https://localhost:47802/api/apps/tolvik/launcher/data.json',
      'https://localhost:47802/api/apps/tolvik/launcher/notice.json',
      'https://localhost:47801/login?appUrl=quillo://login',
    ]);
    assert.equal(await page.evaluate(() => SHARE_URL), 'https://localhost:47802/download/brenwick-setup.exe');
    await context.close();
  });
});

describe('start-up sequence', () => {
  test('runs its steps in order: address login, host version, update check, saved login, catalogue, notice', async () => {
    let releaseCatalogue;
    let catalogueAsked;
    const gate = new Promise((resolve) => { releaseCatalogue = resolve; });
    const asked = new Promise((resolve) => { catalogueAsked = resolve; });
    const { page, context, record } = await h.openLauncher(browser, {
      desktop: { invoke: { get_app_version: 'pending' }, update: null },
      catalogue: async (route) => { catalogueAsked(); await gate; return route.fulfill(h.json(CATALOGUE)); },
      notice: NOTICE,
      query: '?memNo=1&memName=A',
    });
    await page.waitForFunction(() => window.__pending.get_app_version);
    assert.equal(await page.locator('#userInfo').textContent(), 'A', 'the address login comes first');
    assert.deepEqual(record.documentRequests, []);
    assert.deepEqual(await h.desktopCalls(page, 'check'), []);
    await page.evaluate(() => window.__pending.get_app_version.resolve('9.9.9'));
    await page.waitForFunction(() => window.__calls.some((call) => call.kind === 'check'));
    await asked;
    assert.deepEqual(record.documentRequests, [h.URLS.catalogue]);
    assert.equal(await page.locator('#appVersion').textContent(), 'v9.9.9');
    releaseCatalogue();
    await h.settle(page);
    assert.deepEqual(record.documentRequests, [h.URLS.catalogue, h.URLS.notice]);
    assert.equal(await page.locator('#noticeBanner.show').count(), 1);
    await context.close();
  });
});

describe('update prompt', () => {
  const ASK_MESSAGE = '새 버전 1.2.0이 있습니다.\n\n업데이트 하시겠습니까?';
  const CASES = [
    { name: 'no newer version asks nothing', update: null, ask: true, asked: false, installed: false, failureLogs: 0 },
    { name: 'an update not marked available asks nothing', update: { version: '1.2.0', available: false }, ask: true, asked: false, installed: false, failureLogs: 0 },
    { name: 'answering no installs nothing', update: { version: '1.2.0' }, ask: false, asked: true, installed: false, failureLogs: 0 },
    { name: 'answering yes installs; a host that returns cannot relaunch', update: { version: '1.2.0' }, ask: true, asked: true, installed: true, failureLogs: 1 },
    { name: 'a failing installation is logged', update: { version: '1.2.0', install: { reject: '서명 검증 실패' } }, ask: true, asked: true, installed: true, failureLogs: 1 },
    { name: 'a failing check is logged', update: { checkReject: 'network down' }, ask: true, asked: false, installed: false, failureLogs: 1 },
    { name: 'a failing dialog is logged', update: { version: '1.2.0' }, ask: { reject: 'dialog' }, asked: true, installed: false, failureLogs: 1 },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context, record } = await open({ desktop: { update: testCase.update, ask: testCase.ask } });
      if (testCase.failureLogs) await h.waitForLog(page, record, '업데이트 체크 실패:');
      // The last answer the page gets in this case, acted on: nothing more is asked after it.
      await h.handled(page, testCase.installed ? 'install' : testCase.asked ? 'ask' : 'check');
      const asks = await h.desktopCalls(page, 'ask');
      assert.equal(asks.length, testCase.asked ? 1 : 0);
      if (testCase.asked) {
        assert.deepEqual(asks[0], { kind: 'ask', message: ASK_MESSAGE, options: { title: '업데이트 알림', kind: 'info' } });
      }
      assert.equal((await h.desktopCalls(page, 'install')).length, testCase.installed ? 1 : 0);
      const failures = h.logsStartingWith(record, '업데이트 체크 실패:');
      assert.equal(failures.length, testCase.failureLogs);
      assert.ok(failures.every((line) => line.type === 'error'));
      assert.equal(await page.locator('.tool-card').count(), 1);
      assert.equal(await page.locator('.modal-overlay.show').count(), 0);
      await context.close();
    });
  }

  test('the question may come before the catalogue and answering it does not disturb the loading', async () => {
    let releaseCatalogue;
    const gate = new Promise((resolve) => { releaseCatalogue = resolve; });
    const { page, context } = await h.openLauncher(browser, {
      desktop: { update: { version: '1.2.0', install: 'pending' }, ask: 'pending' },
      catalogue: async (route) => { await gate; return route.fulfill(h.json(CATALOGUE)); },
      notice: NOTICE,
    });
    await page.waitForFunction(() => window.__pending.ask);
    assert.equal(await page.locator('#toolsGrid .loading').count(), 1);
    await page.evaluate(() => window.__pending.ask.resolve(true));
    await page.waitForFunction(() => window.__pending.install);
    releaseCatalogue();
    await h.settle(page);
    assert.equal(await page.locator('.tool-card .tool-name').textContent(), '사진 쪼개기');
    assert.equal(await page.locator('#noticeText').textContent(), '공지 제목');
    await context.close();
  });
});
