'use strict';
// The launcher framed by another page (a tool's frame that frames the launcher's own
// address with a login in its query): it starts nothing, shows nothing and leaves the
// member's stored login alone, while the top launcher goes on as before.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const CATALOGUE = {
  categories: ['사진'],
  tools: [{ id: 'split', name: '사진 쪼개기', category: '사진', url: 'https://tools.velmora.net/split', icon: '✂️' }],
};
const SAVED = { user_info: '{"memNo":"21","name":"Choi"}', auth_token: '21' };

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

test('a framed launcher takes no login, starts nothing and shows an empty page', async () => {
  const { page, context, record } = await h.openLauncher(browser, {
    catalogue: CATALOGUE, notice: { show: false }, storage: SAVED,
  });
  try {
    await h.settle(page);
    const requestsBefore = record.documentRequests.length;
    const attack = h.PAGE_URL + '?memNo=666&memName=%EA%B3%B5%EA%B2%A9';
    const framed = await page.evaluate((address) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.src = address;
      frame.onload = () => {
        const doc = frame.contentDocument;
        resolve({
          // The script has run by the frame's load event: what it left is final.
          bodyChildren: doc.body ? doc.body.children.length : -1,
          headChildren: doc.head ? doc.head.children.length : -1,
          text: doc.body ? doc.body.textContent.trim() : '',
          handleDeepLink: typeof frame.contentWindow.handleDeepLink,
        });
      };
      document.body.appendChild(frame);
    }), attack);
    assert.deepEqual(framed, { bodyChildren: 0, headChildren: 0, text: '', handleDeepLink: 'undefined' });

    const stored = await page.evaluate(() => ({
      user: localStorage.getItem('user_info'), token: localStorage.getItem('auth_token'),
    }));
    assert.deepEqual(stored, { user: SAVED.user_info, token: SAVED.auth_token });
    assert.equal(record.documentRequests.length, requestsBefore, 'the framed copy fetched no document');
    assert.deepEqual(h.logsStartingWith(record, '✅ 딥링크 로그인 성공'), []);
    assert.equal(await page.evaluate(() => document.getElementById('userInfo').textContent), 'Choi');
  } finally {
    await context.close();
  }
});
