'use strict';
// Schedule strip (week by local calendar days, counts, today, schedule app) and the
// recommendation share (Windows share, mail, copy).

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const MEMBER = { user_info: JSON.stringify({ memNo: '77', name: '정' }), auth_token: '77' };
const SHARE_TITLE = '브렌윅 - 수업 준비 도우미';
const SHARE_TEXT = '유아 교육 선생님들을 위한 필수 도구! 사진 쪼개기, 캘리그래피, 가랜드 만들기 등 다양한 수업 준비 도구를 무료로 사용하세요.';
const SHARE_MESSAGE = SHARE_TITLE + '\n\n' + SHARE_TEXT + '\n\n다운로드: ' + h.URLS.share;
const MAIL = 'mailto:?subject=' + encodeURIComponent(SHARE_TITLE) + '&body=' + encodeURIComponent(SHARE_TEXT + '\n\n다운로드: ' + h.URLS.share);
const COPIED_ALERT = '✅ 링크가 복사되었습니다!\n카카오톡이나 메신저에 붙여넣기 하세요.';

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function open(options) {
  const opened = await h.openLauncher(browser, { catalogue: { tools: [] }, notice: { show: false }, ...options });
  await h.settle(opened.page);
  return opened;
}

function week(page) {
  return page.evaluate(() => [...document.querySelectorAll('#scheduleWeek .schedule-day')].map((cell) => [
    cell.querySelector('.schedule-day-name').textContent,
    cell.querySelector('.schedule-day-date').textContent,
    cell.querySelector('.schedule-day-count').textContent + (cell.querySelector('.schedule-day-count.empty') ? ' empty' : ''),
    cell.classList.contains('today'),
  ]));
}

function frameAddress(page) {
  return page.locator('#webviewFrame').getAttribute('src');
}

describe('week strip', () => {
  // The browser's time zone is Asia/Seoul (UTC+9), so just after midnight the UTC date is
  // still the day before.
  const EVENTS = [
    '2025-03-03', '2025-03-05', '2025-03-05', '2025-03-05', '2025-03-08', '2025-02-05',
    '2024-12-31', '2025-01-02', '2024-01-02', '2025-03-10', '2025-03-09', '03-05', null,
  ].map((date) => ({ date, title: '<script>x</script>' }));
  const CASES = [
    { name: 'a Wednesday', now: '2025-03-05T10:00:00+09:00',
      days: [['3', '1건', false], ['4', '-', false], ['5', '3건', true], ['6', '-', false], ['7', '-', false]], first: '2025-03-03' },
    { name: 'a Saturday shows the week just past', now: '2025-03-08T15:00:00+09:00',
      days: [['3', '1건', false], ['4', '-', false], ['5', '3건', false], ['6', '-', false], ['7', '-', false]], first: '2025-03-03' },
    { name: 'a Sunday shows the week just past', now: '2025-03-09T23:59:00+09:00',
      days: [['3', '1건', false], ['4', '-', false], ['5', '3건', false], ['6', '-', false], ['7', '-', false]], first: '2025-03-03' },
    { name: 'a week across a month and year end', now: '2025-01-01T09:00:00+09:00',
      days: [['30', '-', false], ['31', '1건', false], ['1', '-', true], ['2', '1건', false], ['3', '-', false]], first: '2024-12-30' },
    { name: 'just after midnight on a Monday', now: '2025-03-10T00:05:00+09:00',
      days: [['10', '1건', true], ['11', '-', false], ['12', '-', false], ['13', '-', false], ['14', '-', false]], first: '2025-03-10' },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context, record } = await open({ storage: MEMBER, now: new Date(testCase.now), events: { events: EVENTS } });
      const expected = testCase.days.map(([date, count, today], index) =>
        [['월', '화', '수', '목', '금'][index], date, count === '-' ? '- empty' : count, today]);
      assert.deepEqual(await week(page), expected);
      assert.deepEqual(record.eventRequests, [h.URLS.events + '?memNo=77']);
      await page.locator('.schedule-day').first().click();
      assert.equal(await frameAddress(page), h.URLS.scheduleApp + '?date=' + testCase.first + '&memNo=77&memName=%EC%A0%95');
      await context.close();
    });
  }

  const FAILURES = [
    { name: 'unreachable events', events: { abort: true }, log: 1 },
    { name: 'events that are not JSON', events: { raw: '<html>' }, log: 1 },
    { name: 'an unsuccessful status', events: { status: 503, body: { events: [{ date: '2025-03-05' }] } }, log: 0 },
    { name: 'a document without events', events: {}, log: 0 },
  ];
  for (const testCase of FAILURES) {
    test(testCase.name + ' draws five empty cells', async () => {
      const { page, context, record } = await open({ storage: MEMBER, now: new Date('2025-03-05T10:00:00+09:00'), events: testCase.events });
      assert.deepEqual((await week(page)).map((cell) => cell[2]), Array(5).fill('- empty'));
      assert.equal(h.logsStartingWith(record, '일정 로드 실패:').length, testCase.log);
      await context.close();
    });
  }

  test('an unsuccessful status keeps the counts of the events held before', async () => {
    let answer = { events: [{ date: '2025-03-05' }] };
    const { page, context } = await open({ storage: MEMBER, now: new Date('2025-03-05T10:00:00+09:00'), events: (route) => h.answerDocument(route, answer) });
    answer = { status: 500, body: { events: [] } };
    await page.evaluate(() => window.handleDeepLink('memNo=77&memName=x'));
    await h.settle(page);
    assert.deepEqual((await week(page)).map((cell) => cell[2]), ['- empty', '- empty', '1건', '- empty', '- empty']);
    await context.close();
  });
});

describe('schedule section and app', () => {
  test('a guest sees the invitation; 월간 asks for a login and stays marked', async () => {
    const { page, context, record } = await open();
    assert.equal(await page.locator('#scheduleLoginMsg').textContent(), '🔐 로그인하면 일정을 확인할 수 있어요');
    assert.equal(await page.locator('#scheduleLoginMsg').isVisible(), true);
    assert.equal(await page.locator('#scheduleWeekView').isVisible(), false);
    await page.locator('.view-btn', { hasText: '월간' }).click();
    assert.equal(await page.locator('#loginModal.show').count(), 1);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.view-btn.active')].map((button) => button.textContent)), ['월간']);
    assert.equal(record.eventRequests.length, 0);
    await context.close();
  });

  const OPENERS = [
    { name: '+ 일정 추가', click: '.btn-schedule-add', address: h.URLS.scheduleApp + '?action=add&memNo=77&memName=%EC%A0%95' },
    { name: '전체보기 →', click: '.btn-schedule-full', address: h.URLS.scheduleApp + '?memNo=77&memName=%EC%A0%95' },
    { name: '월간', click: '.view-btn[data-view=month]', address: h.URLS.scheduleApp + '?memNo=77&memName=%EC%A0%95' },
  ];
  for (const opener of OPENERS) {
    test(opener.name + ' opens the schedule app as a tool named 일정관리', async () => {
      const { page, context, record } = await open({ storage: MEMBER });
      await page.locator(opener.click).click();
      await h.settle(page);
      assert.equal(await frameAddress(page), opener.address);
      assert.equal(await page.locator('#webviewTitle').textContent(), '일정관리');
      assert.deepEqual(record.usage.map((entry) => JSON.parse(entry.body)), [{ memNo: '77', memName: '정', toolId: '', toolName: '일정관리' }]);
      await context.close();
    });
  }

  test('the view mark survives the trip to the tool view until 주간 is clicked', async () => {
    const { page, context } = await open({ storage: MEMBER });
    const active = () => page.evaluate(() => document.querySelector('.view-btn.active').textContent);
    await page.locator('.view-btn[data-view=month]').click();
    await page.locator('.btn-back').click();
    assert.equal(await active(), '월간');
    await page.locator('.view-btn[data-view=week]').click();
    assert.equal(await active(), '주간');
    assert.equal(await page.evaluate(() => document.body.classList.contains('webview-mode')), false);
    await context.close();
  });
});

describe('share', () => {
  test('the share modal holds its texts', async () => {
    const { page, context } = await open();
    await page.locator('.btn-share').click();
    assert.deepEqual(await page.evaluate(() => {
      const modal = document.getElementById('shareModal');
      return {
        shown: modal.classList.contains('show'),
        title: modal.querySelector('.modal-title').textContent,
        message: modal.querySelector('.modal-message').innerText,
        buttons: [...modal.querySelectorAll('button')].map((button) => button.textContent),
      };
    }), {
      shown: true, title: '💌 친구에게 추천하기', message: '유아 교육 선생님들을 위한 브렌윅!\n동료 선생님에게 추천해 주세요.',
      buttons: ['📤 Windows 공유', '✉️ 메일로 보내기', '📋 링크 복사', '닫기'],
    });
    await page.locator('#shareModal .modal-btn.secondary').click();
    assert.equal(await page.locator('#shareModal.show').count(), 0);
    await context.close();
  });

  test('Windows share in browser mode shows the alert and keeps the modal', async () => {
    const { page, context, record } = await open();
    await page.locator('.btn-share').click();
    await page.locator('.share-option', { hasText: 'Windows' }).click();
    assert.deepEqual(record.dialogs, [{ type: 'alert', message: 'Windows 공유는 앱에서만 사용할 수 있습니다.' }]);
    assert.equal(await page.locator('#shareModal.show').count(), 1);
    await context.close();
  });

  test('Windows share in desktop mode invokes share_url and closes the modal', async () => {
    const { page, context } = await open({ desktop: { invoke: { share_url: { resolve: null } } } });
    await page.locator('.btn-share').click();
    await page.locator('.share-option', { hasText: 'Windows' }).click();
    await page.waitForFunction(() => !document.getElementById('shareModal').classList.contains('show'));
    const calls = (await h.desktopCalls(page, 'invoke')).filter((call) => call.name === 'share_url');
    assert.deepEqual(calls.map((call) => call.args), [{ url: h.URLS.share, title: SHARE_TITLE, text: SHARE_TEXT }]);
    assert.deepEqual(await h.desktopCalls(page, 'alert'), []);
    await context.close();
  });

  test('a failing Windows share is logged and falls back to the copy', async () => {
    const { page, context, record } = await open({ desktop: { invoke: { share_url: { reject: '공유 실패: 없음' } } } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.PAGE_ORIGIN });
    await page.locator('.btn-share').click();
    await page.locator('.share-option', { hasText: 'Windows' }).click();
    await page.waitForFunction(() => !document.getElementById('shareModal').classList.contains('show'));
    assert.equal(h.logsStartingWith(record, 'Windows 공유 실패:').length, 1);
    assert.deepEqual(await h.desktopCalls(page, 'alert'), [{ kind: 'alert', text: COPIED_ALERT }]);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), SHARE_MESSAGE);
    await context.close();
  });

  test('the copied message has exactly five lines', async () => {
    const { page, context, record } = await open();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: h.PAGE_ORIGIN });
    await page.locator('.btn-share').click();
    await page.locator('.share-copy').click();
    await page.waitForFunction(() => !document.getElementById('shareModal').classList.contains('show'));
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual(copied.split('\n'), [SHARE_TITLE, '', SHARE_TEXT, '', '다운로드: ' + h.URLS.share]);
    assert.deepEqual(record.dialogs, [{ type: 'alert', message: COPIED_ALERT }]);
    await context.close();
  });

  test('a refused clipboard falls back to the copy command with the same alert', async () => {
    const { page, context } = await h.openLauncher(browser, { catalogue: { tools: [] }, notice: { show: false }, desktop: {} });
    await page.addInitScript(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      window.__copyCommands = [];
      document.addEventListener('copy', () => window.__copyCommands.push(document.activeElement.value));
    });
    await page.reload();
    await h.settle(page);
    await page.locator('.btn-share').click();
    await page.locator('.share-copy').click();
    await page.waitForFunction(() => !document.getElementById('shareModal').classList.contains('show'));
    assert.deepEqual(await page.evaluate(() => window.__copyCommands), [SHARE_MESSAGE]);
    assert.equal(await page.locator('textarea').count(), 0);
    assert.deepEqual(await h.desktopCalls(page, 'alert'), [{ kind: 'alert', text: COPIED_ALERT }]);
    await context.close();
  });

  const MAIL_CASES = [
    { name: 'browser mode navigates to the mail address', desktop: undefined, navigates: true },
    { name: 'desktop mode opens it externally', desktop: {}, navigates: false },
    { name: 'desktop mode navigates itself when the host refuses', desktop: { open: { reject: 'not allowed by scope' } }, navigates: true },
  ];
  for (const testCase of MAIL_CASES) {
    test('mail: ' + testCase.name, async () => {
      const { page, context } = await open({ desktop: testCase.desktop });
      const navigations = [];
      page.on('request', (request) => { if (request.url().startsWith('mailto:')) navigations.push(request.url()); });
      await page.locator('.btn-share').click();
      const mailRequest = testCase.navigates ? page.waitForRequest(/^mailto:/) : null;
      await page.locator('.share-mail').click();
      await page.waitForFunction(() => !document.getElementById('shareModal').classList.contains('show'));
      if (mailRequest) assert.equal((await mailRequest).url(), MAIL);
      if (testCase.desktop) assert.deepEqual(await h.desktopCalls(page, 'open'), [{ kind: 'open', address: MAIL }]);
      if (!testCase.navigates) assert.deepEqual(navigations, []);
      assert.equal(page.url(), h.PAGE_URL);
      await context.close();
    });
  }
});
