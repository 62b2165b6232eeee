'use strict';
// Member session: deep-link login, login from the page's own address, saved login,
// header states, login modal and logout.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const CATALOGUE = {
  categories: ['사진'],
  tools: [{ id: 'split', name: '사진 쪼개기', category: '사진', url: 'https://tools.velmora.net/split', icon: '✂️' }],
};

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function open(options) {
  const opened = await h.openLauncher(browser, { catalogue: CATALOGUE, notice: { show: false }, ...options });
  await h.settle(opened.page);
  return opened;
}

function header(page) {
  return page.evaluate(() => ({
    userInfo: document.getElementById('userInfo').textContent,
    button: document.getElementById('loginBtn').textContent,
    guestLine: !document.getElementById('scheduleLoginMsg').hidden,
    week: !document.getElementById('scheduleWeekView').hidden,
  }));
}

function storage(page) {
  return page.evaluate(() => ({ user: localStorage.getItem('user_info'), token: localStorage.getItem('auth_token') }));
}

const MEMBER = { button: '로그아웃', guestLine: false, week: true };
const GUEST = { userInfo: '', button: '로그인', guestLine: true, week: false };

describe('deep-link login', () => {
  // Queries as the host delivers them (undecoded) and the member they make.
  const CASES = [
    { name: 'number and name', query: 'memNo=1001&memName=Kim', memNo: '1001', shown: 'Kim' },
    { name: 'a leading question mark', query: '?memNo=1001&memName=Lee', memNo: '1001', shown: 'Lee' },
    { name: 'no memName', query: 'memNo=1001', memNo: '1001', shown: '회원' },
    { name: 'an empty memName', query: 'memNo=1001&memName=', memNo: '1001', shown: '회원' },
    { name: 'a name encoded twice', query: 'memNo=7&memName=%25EA%25B9%2580%25EC%2584%25A0%25EC%2583%259D', memNo: '7', shown: '김선생' },
    { name: 'a name encoded once', query: 'memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D', memNo: '7', shown: '김선생' },
    { name: 'plus signs for spaces', query: 'memNo=7&memName=Kim+Min+Ji', memNo: '7', shown: 'Kim Min Ji' },
    { name: 'a name that is no valid percent-encoding after the first decoding', query: 'memNo=7&memName=100%25+%EC%A7%84%ED%96%89', memNo: '7', shown: '100% 진행' },
    { name: 'markup in the name', query: 'memNo=7&memName=' + encodeURIComponent('<img src=x onerror=alert(1)>&"\''), memNo: '7', shown: '<img src=x onerror=alert(1)>&"\'' },
    { name: 'a member number kept as parsed', query: 'memNo=A%2001&memName=x', memNo: 'A 01', shown: 'x' },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context, record } = await open();
      await page.evaluate((query) => window.handleDeepLink(query), testCase.query);
      assert.deepEqual(await header(page), { ...MEMBER, userInfo: testCase.shown });
      const expected = { memNo: testCase.memNo, name: testCase.shown };
      assert.deepEqual(await storage(page), { user: JSON.stringify(expected), token: testCase.memNo });
      assert.equal(h.logsStartingWith(record, '딥링크 수신:')[0].text, '딥링크 수신: ' + testCase.query);
      assert.equal(h.logsStartingWith(record, '✅ 딥링크 로그인 성공:').length, 1);
      assert.equal(await page.locator('#userInfo img').count(), 0);
      await context.close();
    });
  }

  test('a link without a member number changes nothing and logs only its arrival', async () => {
    const { page, context, record } = await open();
    for (const query of ['memName=Kim', 'memNo=&memName=Kim', '']) {
      await page.evaluate((text) => window.handleDeepLink(text), query);
    }
    assert.deepEqual(await header(page), GUEST);
    assert.deepEqual(await storage(page), { user: null, token: null });
    assert.equal(h.logsStartingWith(record, '딥링크 수신:').length, 3);
    assert.equal(h.logsStartingWith(record, '✅').length, 0);
    await context.close();
  });

  test('a second link replaces the member without a question and redraws the grid', async () => {
    const { page, context } = await open({ desktop: {} });
    await page.evaluate(() => window.handleDeepLink('memNo=1&memName=First'));
    await page.locator('.category-tab', { hasText: '사진' }).click();
    await page.evaluate(() => window.handleDeepLink('memNo=2&memName=Second'));
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: 'Second' });
    assert.deepEqual(await storage(page), { user: '{"memNo":"2","name":"Second"}', token: '2' });
    assert.equal((await h.desktopCalls(page, 'confirm')).length, 0);
    assert.equal(await page.locator('.category-tab.active').textContent(), '사진');
    await context.close();
  });

  test('a link arriving while the catalogue is still loading shows the empty message until it arrives', async () => {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    const { page, context } = await h.openLauncher(browser, {
      catalogue: async (route) => { await gate; return route.fulfill(h.json(CATALOGUE)); },
      notice: { show: false },
    });
    await page.evaluate(() => window.handleDeepLink('memNo=5&memName=Early'));
    assert.equal(await page.locator('#toolsGrid').textContent(), '😅 등록된 도구가 없습니다.');
    release();
    await h.settle(page);
    assert.equal(await page.locator('.tool-card').count(), 1);
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: 'Early' });
    await context.close();
  });

  test('a link after a failed catalogue load replaces the error block with the empty message', async () => {
    const { page, context } = await open({ catalogue: { abort: true } });
    assert.match(await page.locator('#toolsGrid').textContent(), /도구 목록을 불러올 수 없습니다/);
    await page.evaluate(() => window.handleDeepLink('memNo=5'));
    assert.equal(await page.locator('#toolsGrid').textContent(), '😅 등록된 도구가 없습니다.');
    await context.close();
  });
});

describe('login from the page address and saved login', () => {
  test('a query in the page address logs in and leaves only the path', async () => {
    const { page, context, record } = await open({ query: '?memNo=3003&memName=%25EB%25B0%2595#frag' });
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: '박' });
    assert.equal(page.url(), h.PAGE_URL);
    assert.deepEqual(await storage(page), { user: '{"memNo":"3003","name":"박"}', token: '3003' });
    assert.equal(h.logsStartingWith(record, '딥링크 수신:').length, 0);
    assert.equal(h.logsStartingWith(record, '✅ 딥링크 로그인 성공:').length, 1);
    assert.deepEqual(record.eventRequests.map((url) => new URL(url).search), ['?memNo=3003', '?memNo=3003']);
    await context.close();
  });

  test('a restart after a login shows the member at once, asking no server about it', async () => {
    const { page, context, record } = await open();
    await page.evaluate(() => window.handleDeepLink('memNo=9&memName=Han'));
    await page.reload();
    await h.settle(page);
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: 'Han' });
    assert.ok(record.toolRequests.every((url) => !url.includes('www.velmora.net')));
    await context.close();
  });

  const SAVED = [
    { name: 'a saved record with extra members', saved: '{"memNo":"11","name":"Yoon","role":"admin"}', expected: { ...MEMBER, userInfo: 'Yoon' } },
    { name: 'a saved record with an empty name', saved: '{"memNo":"11","name":""}', expected: { ...MEMBER, userInfo: '회원' } },
    { name: 'a saved value that is not JSON', saved: '{memNo: 11', expected: GUEST },
    { name: 'a saved JSON value that is not a record', saved: 'null', expected: GUEST },
  ];
  for (const testCase of SAVED) {
    test(testCase.name + ' does not stop the start-up', async () => {
      const { page, context } = await open({
        storage: { user_info: testCase.saved },
        notice: { id: 1, show: true, title: '공지' },
      });
      assert.deepEqual(await header(page), testCase.expected);
      assert.equal(await page.locator('.tool-card').count(), 1);
      assert.equal(await page.locator('#noticeText').textContent(), '공지');
      await context.close();
    });
  }
});

describe('login modal', () => {
  test('the modal holds its texts and is shown by the guest header button', async () => {
    const { page, context } = await open();
    await page.locator('#loginBtn').click();
    assert.deepEqual(await page.evaluate(() => {
      const modal = document.getElementById('loginModal');
      return {
        shown: modal.classList.contains('show'),
        title: modal.querySelector('.modal-title').textContent,
        message: modal.querySelector('.modal-message').textContent,
        buttons: [...modal.querySelectorAll('button')].map((button) => button.textContent),
        loginLook: getComputedStyle(modal.querySelector('.btn-web-login')).backgroundImage,
      };
    }), {
      shown: true, title: '🔐 로그인', message: '벨모라 계정으로 로그인하세요.', buttons: ['🔐 벨모라 로그인', '취소'],
      loginLook: 'linear-gradient(135deg, rgb(79, 70, 229) 0%, rgb(109, 40, 217) 100%)',
    });
    await page.locator('#loginModal .modal-btn.secondary').click();
    assert.equal(await page.locator('#loginModal.show').count(), 0);
    await context.close();
  });

  const WEB_LOGIN = [
    { name: 'desktop mode opens the login page externally', desktop: {}, opens: 1, popup: false, logs: 0 },
    { name: 'a refused external opening falls back to a new window', desktop: { open: { reject: 'scope' } }, opens: 1, popup: true, logs: 1 },
    { name: 'browser mode opens a new window', desktop: undefined, opens: 0, popup: true, logs: 0 },
  ];
  for (const testCase of WEB_LOGIN) {
    test(testCase.name, async () => {
      const { page, context, record } = await open({ desktop: testCase.desktop });
      await page.locator('#loginBtn').click();
      const popups = [];
      context.on('page', (popup) => popups.push(popup));
      await page.locator('.btn-web-login').click();
      assert.equal(await page.locator('#loginModal.show').count(), 0);
      if (testCase.popup) {
        while (popups.length === 0) await context.waitForEvent('page');
        await popups[0].waitForLoadState();
        assert.ok(record.toolRequests.includes(h.URLS.login));
      }
      if (testCase.desktop) {
        // Once the page has acted on the host's answer it has asked for every window it
        // will ask for.
        await h.handled(page, 'open');
        assert.deepEqual(await h.desktopCalls(page, 'open'), [{ kind: 'open', address: h.URLS.login }]);
        assert.deepEqual(await page.evaluate(() => window.__windowOpens), testCase.popup ? [h.URLS.login] : []);
      }
      if (testCase.logs) await h.waitForLog(page, record, '로그인 URL 열기 실패:');
      assert.equal(h.logsStartingWith(record, '로그인 URL 열기 실패:').length, testCase.logs);
      if (!testCase.popup) assert.equal(popups.length, 0);
      await context.close();
    });
  }
});

describe('logout', () => {
  const SAVED = { user_info: '{"memNo":"21","name":"Choi"}', auth_token: '21' };

  test('declining in desktop mode changes nothing', async () => {
    const { page, context, record } = await open({ storage: SAVED, desktop: { confirm: false } });
    await page.locator('#loginBtn').click();
    await h.handled(page, 'confirm');
    assert.deepEqual(await h.desktopCalls(page, 'confirm'), [{ kind: 'confirm', text: '로그아웃 하시겠습니까?' }]);
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: 'Choi' });
    assert.deepEqual(await storage(page), { user: SAVED.user_info, token: '21' });
    assert.equal(await page.locator('#loginModal.show').count(), 0);
    assert.equal(record.eventRequests.length, 1);
    await context.close();
  });

  test('confirming in desktop mode waits for the promised answer and returns to the guest state', async () => {
    const { page, context } = await open({ storage: SAVED, desktop: { confirm: 'pending' } });
    await page.locator('.category-tab', { hasText: '사진' }).click();
    await page.locator('#loginBtn').click();
    await page.waitForFunction(() => window.__pending.confirm);
    assert.deepEqual(await header(page), { ...MEMBER, userInfo: 'Choi' });
    await page.evaluate(() => window.__pending.confirm.resolve(true));
    await page.waitForFunction(() => document.getElementById('loginBtn').textContent === '로그인');
    assert.deepEqual(await header(page), GUEST);
    assert.deepEqual(await storage(page), { user: null, token: null });
    assert.equal(await page.locator('.category-tab.active').textContent(), '사진');
    assert.equal(await page.locator('.tool-card').count(), 1);
    await page.locator('#loginBtn').click();
    assert.equal(await page.locator('#loginModal.show').count(), 1, 'the header button now shows the login modal only');
    assert.equal((await h.desktopCalls(page, 'confirm')).length, 1);
    await context.close();
  });

  test('browser mode asks with the native confirmation', async () => {
    const { page, context, record } = await open({ storage: SAVED });
    await page.locator('#loginBtn').click();
    await page.waitForFunction(() => document.getElementById('loginBtn').textContent === '로그인');
    assert.deepEqual(record.dialogs, [{ type: 'confirm', message: '로그아웃 하시겠습니까?' }]);
    assert.deepEqual(await storage(page), { user: null, token: null });
    await context.close();
  });
});
