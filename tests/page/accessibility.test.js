'use strict';
// What assistive technology and the teacher's display settings get from the page: axe-core's
// WCAG 2.2 A/AA rules in every state a teacher meets, names and roles, the 320-pixel
// reflow, forced colours and reduced motion.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');
const a = require('./a11y_harness');

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

// Each state: the launcher's options and the steps that bring the teacher there.
const STATES = [
  ['guest with catalogue and notice', {}, async () => {}],
  ['guest while the catalogue loads', { loading: true }, async () => {}],
  ['member with the week', { storage: a.MEMBER }, async () => {}],
  ['member with the month chosen', { storage: a.MEMBER }, async (page) => {
    await page.locator('.view-btn[data-view=month]').click();
    await page.locator('.btn-back').click();
  }],
  ['login modal', {}, async (page) => { await page.locator('#loginBtn').click(); }],
  ['share modal', {}, async (page) => { await page.locator('.btn-share').click(); }],
  ['notice modal', {}, async (page) => { await page.locator('#noticeText').click(); }],
  ['tool view', { storage: a.MEMBER }, async (page) => { await page.locator('.tool-card').first().click(); }],
  ['schedule in the tool view', { storage: a.MEMBER }, async (page) => { await page.locator('.schedule-day').first().click(); }],
  ['catalogue error', { catalogue: { abort: true } }, async () => {}],
  ['empty catalogue', { catalogue: { tools: [] }, notice: { show: false } }, async () => {}],
  ['empty category', { catalogue: { categories: ['빈 분류'], tools: a.CATALOGUE.tools } }, async (page) => {
    await page.locator('.category-tab', { hasText: '빈 분류' }).click();
  }],
];

describe('axe-core with the WCAG 2.2 A/AA rules', () => {
  for (const [name, options, reach] of STATES) {
    test(name + ': no violation', async () => {
      const { page, context } = await a.openState(browser, options);
      await reach(page);
      const violations = await a.axeViolations(page);
      assert.deepEqual(violations, [], '\n' + violations.join('\n'));
      await context.close();
    });
  }

  test('forced colours and a 320-pixel window: no violation', async () => {
    const { page, context } = await a.openState(browser, { viewport: { width: 320, height: 640 }, storage: a.MEMBER });
    await page.emulateMedia({ forcedColors: 'active' });
    const violations = await a.axeViolations(page);
    assert.deepEqual(violations, [], '\n' + violations.join('\n'));
    await context.close();
  });
});

// axe-core leaves text on a gradient undecided; here each gradient's stops are measured
// against the text colour (over the colour behind a translucent background).
describe('contrast on gradients', () => {
  // Runs in the page: the lowest ratio of the element's text against its background's
  // colour stops, each laid over every colour in `behind`.
  function lowestContrast([selector, behind]) {
    const channels = (text) => text.match(/[\d.]+/g).map(Number);
    const linear = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    const ratio = (a, b) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    const blend = (top, bottom) => {
      const alpha = top.length > 3 ? top[3] : 1;
      return [0, 1, 2].map((i) => top[i] * alpha + bottom[i] * (1 - alpha));
    };
    const style = getComputedStyle(document.querySelector(selector));
    const text = channels(style.color);
    const stops = (style.backgroundImage.match(/rgba?\([^)]*\)/g) || [style.backgroundColor]).map(channels);
    const grounds = stops.flatMap((stop) => behind.map((colour) => blend(stop, channels(colour))));
    return Math.min(...grounds.map((ground) => ratio(blend(text, ground), ground)));
  }

  // Each row: the control, what must be open for it to show, and the colours behind it.
  const WHITE = ['rgb(255, 255, 255)'];
  const PAGE = ['rgb(76, 81, 191)', 'rgb(118, 75, 162)'];
  const ROWS = [
    ['.view-btn.active', null, WHITE],
    ['.btn-schedule-add', null, WHITE],
    ['.share-mail', '.btn-share', WHITE],
    ['.share-copy', '.btn-share', WHITE],
    ['#loginBtn', null, WHITE],
    ['.btn-schedule-full', null, WHITE],
    ['.share-option', '.btn-share', WHITE],
    ['.btn-web-login', '#loginBtn', WHITE],
    ['.section-title', null, PAGE],
    ['.category-tab:not(.active)', null, PAGE],
    ['.footer', null, PAGE],
  ];
  for (const [selector, opener, behind, todo] of ROWS) {
    test(selector + ' keeps 4.5:1 along its background', { todo }, async () => {
      const { page, context } = await a.openState(browser, { storage: a.MEMBER });
      if (opener) await page.locator(opener).click();
      const lowest = await page.evaluate(lowestContrast, [selector, behind]);
      assert.ok(lowest >= 4.5, `${selector}: ${lowest.toFixed(2)}:1`);
      await context.close();
    });
  }
});

describe('names, roles and announcements', () => {
  // The tree Chromium gives assistive technology: emoji pictures left out, every control a
  // named button, the regions marked by headings and landmarks.
  test('the member\'s launcher reads as named buttons under headings', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    assert.equal(await page.locator('html').getAttribute('lang'), 'ko');
    assert.equal(await page.locator('body').ariaSnapshot(), [
      '- banner:',
      '  - heading "브렌윅" [level=1]',
      '  - text: 김선생',
      '  - button "로그아웃"',
      '- button "공지 제목"',
      '- button "공지 닫기": ✕',
      '- main:',
      '  - heading "일정관리" [level=2]',
      '  - group "일정 보기":',
      '    - button "주간" [pressed]',
      '    - button "월간"',
      '  - group "이번 주 일정":',
      '    - button "월요일 4일, 일정 없음"',
      '    - button "화요일 5일, 일정 없음"',
      '    - button "수요일 6일, 일정 1건"',
      '    - button "목요일 7일, 일정 1건"',
      '    - button "금요일 8일, 일정 없음"',
      '  - button "+ 일정 추가"',
      '  - button "전체보기 →"',
      '  - heading "도구 목록" [level=2]',
      '  - group "도구 분류":',
      '    - button "전체" [pressed]',
      '    - button "사진"',
      '    - button "글자"',
      '  - button "사진 쪼개기 사진을 나눠요"',
      '  - button "캘리그래피 예쁜 글씨"',
      '  - button "가랜드 만들기"',
      '- contentinfo:',
      '  - text: v1.0.0',
      '  - button "친구에게 추천하기"',
    ].join('\n'));
    await context.close();
  });

  test('a card without name or description is still a named button', async () => {
    const catalogue = { tools: [{ id: 'bare', url: 'https://tools.velmora.net/bare' }] };
    const { page, context } = await a.openState(browser, { catalogue });
    assert.equal(await page.locator('#toolsGrid').ariaSnapshot(), '- button "도구"');
    await context.close();
  });

  // While a dialog or the tool view shows, it is all there is to read: everything else
  // on the page is inert.
  const LAYERS = [
    ['login modal', {}, (page) => page.locator('#loginBtn').click(), '#loginModal', [
      '- dialog "로그인":',
      '  - heading "로그인" [level=2]',
      '  - text: 벨모라 계정으로 로그인하세요.',
      '  - button "벨모라 로그인"',
      '  - button "취소"',
    ]],
    ['notice modal', {}, (page) => page.locator('#noticeText').click(), '#noticeModal', [
      '- dialog "공지 제목":',
      '  - heading "공지 제목" [level=2]',
      '  - text: 공지 내용',
      '  - button "🔗 자세히 보기"',
      '  - button "닫기"',
    ]],
    ['tool view', { storage: a.MEMBER }, (page) => page.locator('.tool-card').first().click(), '.webview-container', [
      '- region "사진 쪼개기":',
      '  - button "뒤로": ← 뒤로',
      '  - heading "사진 쪼개기" [level=2]',
      '  - iframe',
    ]],
  ];
  for (const [name, options, reach, layer, tree] of LAYERS) {
    test(name + ': the rest of the page is out of the tree', async () => {
      const { page, context } = await a.openState(browser, options);
      await reach(page);
      assert.equal(await page.locator(layer).ariaSnapshot(), tree.join('\n'));
      const live = await page.evaluate(() => [...document.body.children]
        .filter((child) => child.tagName !== 'SCRIPT' && !child.inert).map((child) => child.id || child.className));
      assert.deepEqual(live, [layer.replace(/^[#.]/, '')]);
      await context.close();
    });
  }

  test('the tabs and the week/month buttons say which one is selected', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    const pressed = (selector) => page.evaluate((wanted) => [...document.querySelectorAll(wanted)]
      .map((button) => button.textContent + '=' + button.getAttribute('aria-pressed')), selector);
    assert.deepEqual(await pressed('.category-tab'), ['전체=true', '사진=false', '글자=false']);
    assert.deepEqual(await pressed('.view-btn'), ['주간=true', '월간=false']);
    await page.locator('.category-tab', { hasText: '글자' }).click();
    await page.locator('.view-btn[data-view=month]').click();
    await page.locator('.btn-back').click();
    assert.deepEqual(await pressed('.category-tab'), ['전체=false', '사진=false', '글자=true']);
    assert.deepEqual(await pressed('.view-btn'), ['주간=false', '월간=true']);
    await context.close();
  });

  // Each block the grid shows instead of cards is a status, so a screen reader says it.
  const BLOCKS = [
    ['loading', { loading: true }, '.loading', '⏳ 도구 목록을 불러오는 중...'],
    ['load error', { catalogue: { abort: true } }, '.error-message', '😅 도구 목록을 불러올 수 없습니다.잠시 후 다시 시도해주세요.'],
    ['empty catalogue', { catalogue: { tools: [] } }, '.error-message', '😅 등록된 도구가 없습니다.'],
    ['guest schedule line', {}, '#scheduleLoginMsg', '🔐 로그인하면 일정을 확인할 수 있어요'],
  ];
  for (const [name, options, selector, text] of BLOCKS) {
    test(name + ' is announced as a status', async () => {
      const { page, context } = await a.openState(browser, options);
      const block = page.locator(selector);
      assert.deepEqual([await block.getAttribute('role'), await block.textContent()], ['status', text]);
      await context.close();
    });
  }

  test('each dialog is modal and named by its title', async () => {
    const { page, context } = await a.openState(browser);
    const dialogs = await page.evaluate(() => [...document.querySelectorAll('[role=dialog]')].map((dialog) => [
      dialog.closest('.modal-overlay').id, dialog.getAttribute('aria-modal'),
      document.getElementById(dialog.getAttribute('aria-labelledby')).textContent]));
    assert.deepEqual(dialogs, [
      ['noticeModal', 'true', '📢 공지사항'], ['loginModal', 'true', '🔐 로그인'], ['shareModal', 'true', '💌 친구에게 추천하기'],
    ]);
    await context.close();
  });

  test('the tool view names its frame after the tool and leaves the launcher inert', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    const inert = () => page.evaluate(() => ['.header', '#noticeBanner', '.main-content', '.footer', '.webview-container']
      .map((selector) => document.querySelector(selector).inert));
    assert.deepEqual(await inert(), [false, false, false, false, true]);
    await page.locator('.tool-card', { hasText: '캘리그래피' }).click();
    assert.equal(await page.locator('#webviewFrame').getAttribute('title'), '캘리그래피');
    assert.deepEqual(await inert(), [true, true, true, true, false]);
    await page.locator('.btn-back').click();
    assert.deepEqual(await inert(), [false, false, false, false, true]);
    await context.close();
  });
});

describe('reflow, forced colours and reduced motion', () => {
  const REFLOW = [
    ['guest with notice', {}, async () => {}],
    ['member with the week', { storage: a.MEMBER }, async () => {}],
    ['share modal', {}, async (page) => { await page.locator('.btn-share').click(); }],
    ['tool view', { storage: a.MEMBER }, async (page) => { await page.locator('.tool-card').first().click(); }],
  ];
  for (const [name, options, reach] of REFLOW) {
    test('at 320 CSS pixels wide nothing scrolls sideways: ' + name, async () => {
      const { page, context } = await a.openState(browser, { ...options, viewport: { width: 320, height: 640 } });
      await reach(page);
      const widths = await page.evaluate(() => [document.documentElement.scrollWidth, document.body.scrollWidth]);
      assert.deepEqual(widths, [320, 320]);
      await context.close();
    });
  }

  test('forced colours keep buttons, cards and the focus ring outlined and the selection marked', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    await page.emulateMedia({ forcedColors: 'active' });
    // Borders that appear transition from their initial width; the test reads where they end.
    await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished)));
    const borders = await page.evaluate(() => ['#loginBtn', '.notice-close', '#noticeText', '.view-btn', '.schedule-day',
      '.category-tab', '.tool-card', '.btn-share'].map((selector) => {
      const style = getComputedStyle(document.querySelector(selector));
      return selector + ' ' + style.borderTopStyle + ' ' + style.borderTopWidth;
    }));
    assert.deepEqual(borders, ['#loginBtn', '.notice-close', '#noticeText', '.view-btn', '.schedule-day',
      '.category-tab', '.tool-card', '.btn-share'].map((selector) => selector + ' solid 2px'));
    await page.locator('.tool-card').first().focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return [document.activeElement.className, style.outlineStyle, style.outlineWidth];
    });
    assert.deepEqual(ring, ['tool-card', 'solid', '3px']);
    const selected = await page.evaluate(() => getComputedStyle(document.querySelector('.category-tab.active')).backgroundColor);
    const unselected = await page.evaluate(() => getComputedStyle(document.querySelectorAll('.category-tab')[1]).backgroundColor);
    assert.notEqual(selected, unselected);
    await context.close();
  });

  test('reduced motion turns transitions off and keeps the cards still', async () => {
    const { page, context } = await a.openState(browser);
    const motion = () => page.evaluate(() => ['.notice-banner', '.category-tab', '.tool-card', '.view-btn']
      .map((selector) => getComputedStyle(document.querySelector(selector)).transitionDuration));
    assert.notDeepEqual(await motion(), ['0s', '0s', '0s', '0s']);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await motion(), ['0s', '0s', '0s', '0s']);
    await page.locator('.tool-card').first().hover();
    assert.equal(await page.locator('.tool-card').first().evaluate((card) => getComputedStyle(card).transform), 'none');
    await context.close();
  });

  test('the keyboard focus ring is drawn on every kind of control', async () => {
    const { page, context } = await a.openState(browser, { storage: a.MEMBER });
    const rings = [];
    for (let index = 0; index < 14; index += 1) {
      await page.keyboard.press('Tab');
      rings.push(await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return style.outlineStyle === 'solid' && parseFloat(style.outlineWidth) >= 2;
      }));
    }
    assert.deepEqual(rings, rings.map(() => true));
    await context.close();
  });
});
