'use strict';
// The launcher by keyboard only: the Tab order, Enter and Space on every control, the focus
// into and out of each dialog and the tool view, and Escape.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const a = require('./a11y_harness');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

const GUEST_ORDER = [
  '#loginBtn', '#noticeText', 'notice-close:공지 닫기', 'view-btn:주간', 'view-btn:월간',
  'category-tab:전체', 'category-tab:사진', 'category-tab:글자',
  'tool-card:사진 쪼개기', 'tool-card:캘리그래피', 'tool-card:가랜드 만들기',
  'btn-share:💌 친구에게 추천하기',
];
const DAYS = ['월요일 4일, 일정 없음', '화요일 5일, 일정 없음', '수요일 6일, 일정 1건', '목요일 7일, 일정 1건', '금요일 8일, 일정 없음']
  .map((name) => 'schedule-day:' + name);
const MEMBER_ORDER = [
  ...GUEST_ORDER.slice(0, 5), ...DAYS,
  'btn-schedule-add:+ 일정 추가', 'btn-schedule-full:전체보기 →', ...GUEST_ORDER.slice(5),
];

// A card is described by its tool's name and a day cell by its spoken text.
async function focusedName(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return 'body';
    if (element.id) return '#' + element.id;
    if (element.classList.contains('tool-card')) return 'tool-card:' + element.querySelector('.tool-name').textContent;
    const spoken = element.querySelector('.sr-only');
    const label = element.getAttribute('aria-label') || (spoken ? spoken.textContent : element.textContent.trim());
    return element.className.split(' ')[0] + ':' + label;
  });
}

async function walk(page, count, key = 'Tab') {
  const stops = [];
  for (let index = 0; index < count; index += 1) {
    await page.keyboard.press(key);
    stops.push(await focusedName(page));
  }
  return stops;
}

describe('Tab order', () => {
  const ORDERS = [
    ['guest', {}, GUEST_ORDER],
    ['member', { storage: a.MEMBER }, MEMBER_ORDER],
  ];
  for (const [name, options, order] of ORDERS) {
    test(name + ': every control in reading order, and Shift+Tab walks it back', async () => {
      const { page, context } = await a.openState(browser, options);
      assert.deepEqual(await walk(page, order.length), order);
      assert.deepEqual(await walk(page, order.length - 1, 'Shift+Tab'), order.slice(0, -1).reverse());
      await context.close();
    });
  }
});

describe('Enter and Space', () => {
  // Each row: who, the control (focused by the keyboard's own walk), the key, and what the
  // teacher then has: the focus, and a fact of the page.
  const FACTS = {
    loginShown: () => document.getElementById('loginModal').classList.contains('show'),
    noticeShown: () => document.getElementById('noticeModal').classList.contains('show'),
    shareShown: () => document.getElementById('shareModal').classList.contains('show'),
    bannerShown: () => document.getElementById('noticeBanner').classList.contains('show'),
    frame: () => document.getElementById('webviewFrame').getAttribute('src'),
    pressedTab: () => document.querySelector('.category-tab[aria-pressed=true]').textContent,
    cards: () => document.querySelectorAll('.tool-card').length,
  };
  const ROWS = [
    ['guest', '#loginBtn', 'Enter', 'btn-web-login:🔐 벨모라 로그인', 'loginShown', true],
    ['guest', '#loginBtn', ' ', 'btn-web-login:🔐 벨모라 로그인', 'loginShown', true],
    ['guest', '#noticeText', 'Enter', 'modal-btn:🔗 자세히 보기', 'noticeShown', true],
    ['guest', '#noticeText', ' ', 'modal-btn:🔗 자세히 보기', 'noticeShown', true],
    ['guest', 'notice-close:공지 닫기', 'Enter', 'view-btn:주간', 'bannerShown', false],
    ['guest', 'tool-card:사진 쪼개기', 'Enter', 'btn-web-login:🔐 벨모라 로그인', 'loginShown', true],
    ['guest', 'tool-card:캘리그래피', ' ', 'btn-web-login:🔐 벨모라 로그인', 'loginShown', true],
    ['guest', 'category-tab:글자', 'Enter', 'category-tab:글자', 'pressedTab', '글자'],
    ['guest', 'category-tab:사진', ' ', 'category-tab:사진', 'cards', 2],
    ['guest', 'btn-share:💌 친구에게 추천하기', 'Enter', 'modal-btn:📤 Windows 공유', 'shareShown', true],
    ['member', 'tool-card:사진 쪼개기', 'Enter', 'btn-back:뒤로', 'frame', 'https://tools.velmora.net/photo?memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
    ['member', 'tool-card:가랜드 만들기', ' ', 'btn-back:뒤로', 'frame', 'https://tools.velmora.net/garland?memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
    ['member', DAYS[2], 'Enter', 'btn-back:뒤로', 'frame', h.URLS.scheduleApp + '?date=2027-01-06&memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
    ['member', DAYS[0], ' ', 'btn-back:뒤로', 'frame', h.URLS.scheduleApp + '?date=2027-01-04&memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
    ['member', 'view-btn:월간', ' ', 'btn-back:뒤로', 'frame', h.URLS.scheduleApp + '?memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
    ['member', 'btn-schedule-add:+ 일정 추가', 'Enter', 'btn-back:뒤로', 'frame', h.URLS.scheduleApp + '?action=add&memNo=7&memName=%EA%B9%80%EC%84%A0%EC%83%9D'],
  ];
  for (const [who, control, key, focus, fact, value] of ROWS) {
    test(`${who}: ${key === ' ' ? 'Space' : key} on ${control}`, async () => {
      const { page, context } = await a.openState(browser, who === 'member' ? { storage: a.MEMBER } : {});
      const order = who === 'member' ? MEMBER_ORDER : GUEST_ORDER;
      await walk(page, order.indexOf(control) + 1);
      assert.equal(await focusedName(page), control);
      await page.keyboard.press(key === ' ' ? 'Space' : key);
      assert.deepEqual([await focusedName(page), await page.evaluate(FACTS[fact])], [focus, value]);
      await context.close();
    });
  }
});

describe('dialogs', () => {
  // Each dialog: how the keyboard opens it (Tab presses from the start, then Enter), its
  // controls in Tab order, and where the focus returns.
  const DIALOGS = [
    ['login', '#loginModal', GUEST_ORDER.indexOf('#loginBtn') + 1,
      ['btn-web-login:🔐 벨모라 로그인', 'modal-btn:취소'], '#loginBtn'],
    ['notice', '#noticeModal', GUEST_ORDER.indexOf('#noticeText') + 1,
      ['modal-btn:🔗 자세히 보기', 'modal-btn:닫기'], '#noticeText'],
    ['share', '#shareModal', GUEST_ORDER.indexOf('btn-share:💌 친구에게 추천하기') + 1,
      ['modal-btn:📤 Windows 공유', 'modal-btn:✉️ 메일로 보내기', 'modal-btn:📋 링크 복사', 'modal-btn:닫기'],
      'btn-share:💌 친구에게 추천하기'],
    ['login from a card', '#loginModal', GUEST_ORDER.indexOf('tool-card:캘리그래피') + 1,
      ['btn-web-login:🔐 벨모라 로그인', 'modal-btn:취소'], 'tool-card:캘리그래피'],
  ];
  const shown = (page, modal) => page.locator(modal).evaluate((element) => element.classList.contains('show'));

  for (const [name, modal, tabs, controls, opener] of DIALOGS) {
    test(`${name}: the focus goes in, Tab and Shift+Tab stay inside, Escape closes and gives it back`, async () => {
      const { page, context } = await a.openState(browser);
      await walk(page, tabs);
      await page.keyboard.press('Enter');
      assert.equal(await focusedName(page), controls[0]);
      const round = [...controls.slice(1), controls[0]];
      assert.deepEqual(await walk(page, controls.length), round);
      assert.deepEqual(await walk(page, controls.length, 'Shift+Tab'), [...controls].reverse());
      await page.keyboard.press('Escape');
      assert.deepEqual([await shown(page, modal), await focusedName(page)], [false, opener]);
      await context.close();
    });

    test(`${name}: its close button gives the focus back too`, async () => {
      const { page, context } = await a.openState(browser);
      await walk(page, tabs);
      await page.keyboard.press('Enter');
      await walk(page, controls.length - 1);
      await page.keyboard.press('Enter');
      assert.deepEqual([await shown(page, modal), await focusedName(page)], [false, opener]);
      await context.close();
    });
  }

  test('Escape without a dialog changes nothing', async () => {
    const { page, context } = await a.openState(browser);
    await walk(page, 1);
    await page.keyboard.press('Escape');
    assert.equal(await focusedName(page), '#loginBtn');
    await context.close();
  });
});

describe('tool view', () => {
  const OPENERS = [
    ['a card', 'tool-card:캘리그래피', '캘리그래피'],
    ['a schedule day', DAYS[3], '일정관리'],
  ];
  for (const [name, opener, title] of OPENERS) {
    test(`opened from ${name}: the focus is on the back button, and going back returns it`, async () => {
      const { page, context } = await a.openState(browser, { storage: a.MEMBER });
      await walk(page, MEMBER_ORDER.indexOf(opener) + 1);
      await page.keyboard.press('Enter');
      assert.equal(await focusedName(page), 'btn-back:뒤로');
      assert.equal(await page.locator('#webviewFrame').getAttribute('title'), title);
      // The launcher behind takes no Tab stop.
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => ['.header', '.main-content', '.footer', '#noticeBanner']
        .some((selector) => document.querySelector(selector).contains(document.activeElement))), false);
      await page.locator('.btn-back').focus();
      await page.keyboard.press('Enter');
      assert.equal(await focusedName(page), opener);
      await context.close();
    });
  }

  test('a card drawn again while its tool showed still takes the focus back', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    await walk(page, MEMBER_ORDER.indexOf('tool-card:가랜드 만들기') + 1);
    await page.keyboard.press('Enter');
    // A login link arriving meanwhile draws the cards again.
    await page.evaluate(() => window.handleDeepLink('memNo=7&memName=%EA%B9%80'));
    await page.keyboard.press('Enter');
    assert.equal(await focusedName(page), 'tool-card:가랜드 만들기');
    await context.close();
  });
});
