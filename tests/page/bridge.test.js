'use strict';
// Tool view (address, usage record, back) and the message bridge for tool pages in real
// cross-origin frames: origin check, actions, replies and their recipients.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const h = require('./harness');

const MEMBER = { user_info: JSON.stringify({ memNo: '5150', name: '김 선생 & 반' }), auth_token: '5150' };
const IMAGE = 'data:image/png;base64,iVBORw0KGgo=';

let browser;
before(async () => { browser = await h.launchBrowser(); });
after(async () => { await browser.close(); });

async function open(options) {
  const opened = await h.openLauncher(browser, { catalogue: { tools: [] }, notice: { show: false }, ...options });
  await h.settle(opened.page);
  return opened;
}

async function addFrame(page, src, attributes = {}) {
  const id = 'frame' + Math.random().toString(36).slice(2);
  await page.evaluate(({ frameId, address, extra }) => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.id = frameId;
    for (const [name, value] of Object.entries(extra)) frame.setAttribute(name, value);
    frame.addEventListener('load', resolve, { once: true });
    frame.src = address;
    document.body.appendChild(frame);
  }), { frameId: id, address: src, extra: attributes });
  const frame = await (await page.$('#' + id)).contentFrame();
  return { id, frame };
}

function post(tool, message) {
  return tool.frame.evaluate((data) => window.parent.postMessage(data, '*'), message);
}

async function waitForReplies(tool, count) {
  await tool.frame.waitForFunction((wanted) => window.received.length >= wanted, count);
  return tool.frame.evaluate(() => window.received);
}

// Every message the frame received up to a marker that the launcher page posts to it now.
// Replies are posted before the marker, so none can arrive after it.
async function repliesUntilMarker(page, tool) {
  await page.evaluate((id) => document.getElementById(id).contentWindow.postMessage('marker', '*'), tool.id);
  await tool.frame.waitForFunction(() => window.received.some((message) => message.data === 'marker'));
  const received = await tool.frame.evaluate(() => window.received);
  return received.filter((message) => message.data !== 'marker');
}

async function waitForLogCount(page, record, prefix, count) {
  while (h.logsStartingWith(record, prefix).length < count) await page.waitForEvent('console');
}

describe('tool view', () => {
  const CASES = [
    { name: 'an address without a query', url: 'https://tools.velmora.net/split', expected: 'https://tools.velmora.net/split?memNo=5150&memName=%EA%B9%80%20%EC%84%A0%EC%83%9D%20%26%20%EB%B0%98' },
    { name: 'an address with a query', url: 'https://tools.velmora.net/split?mode=a', expected: 'https://tools.velmora.net/split?mode=a&memNo=5150&memName=%EA%B9%80%20%EC%84%A0%EC%83%9D%20%26%20%EB%B0%98' },
    { name: 'an address with a fragment', url: 'https://tools.velmora.net/split#top', expected: 'https://tools.velmora.net/split#top?memNo=5150&memName=%EA%B9%80%20%EC%84%A0%EC%83%9D%20%26%20%EB%B0%98' },
  ];
  for (const testCase of CASES) {
    test('the member parameters are appended to ' + testCase.name, async () => {
      const catalogue = { tools: [{ id: 't', name: '<i>도구</i>', url: testCase.url }] };
      const { page, context, record } = await open({ catalogue, storage: MEMBER });
      await page.locator('.tool-card').click();
      assert.equal(await page.locator('#webviewFrame').getAttribute('src'), testCase.expected);
      assert.equal(await page.locator('#webviewTitle').textContent(), '<i>도구</i>');
      assert.equal(await page.evaluate(() => document.body.classList.contains('webview-mode')), true);
      const lines = record.logs.map((line) => line.text);
      const start = lines.indexOf('=== openToolWebview ===');
      assert.ok(start >= 0);
      assert.match(lines[start + 1], /^tool:/);
      assert.equal(lines[start + 2], 'url: ' + testCase.expected);
      await context.close();
    });
  }

  test('opening posts one usage record and the back button unloads the tool', async () => {
    const catalogue = { tools: [{ id: 'garland', name: '가랜드', url: 'https://tools.velmora.net/garland' }] };
    const { page, context, record } = await open({ catalogue, storage: MEMBER });
    await page.locator('.tool-card').click();
    await h.settle(page);
    assert.equal(record.usage.length, 1);
    assert.equal(record.usage[0].method, 'POST');
    assert.equal(record.usage[0].headers['content-type'], 'application/json');
    assert.deepEqual(JSON.parse(record.usage[0].body), { memNo: '5150', memName: '김 선생 & 반', toolId: 'garland', toolName: '가랜드' });
    await page.locator('.btn-back').click();
    assert.equal(await page.locator('#webviewFrame').getAttribute('src'), '');
    assert.equal(await page.evaluate(() => document.body.classList.contains('webview-mode')), false);
    await page.locator('.tool-card').click();
    await h.settle(page);
    assert.equal(record.toolRequests.filter((url) => url.includes('/garland')).length, 2);
    assert.equal(record.usage.length, 2);
    await context.close();
  });

  test('a guest gets the login modal and no usage record', async () => {
    const catalogue = { tools: [{ id: 't', name: 't', url: 'https://tools.velmora.net/t' }] };
    const { page, context, record } = await open({ catalogue });
    await page.locator('.tool-card').click();
    await h.settle(page);
    assert.equal(await page.locator('#loginModal.show').count(), 1);
    assert.equal(await page.locator('#webviewFrame').getAttribute('src'), null);
    assert.equal(record.usage.length, 0);
    await context.close();
  });

  test('an unknown tool id does nothing and a failing usage record does not stop the tool', async () => {
    const catalogue = { tools: [{ id: 't', name: 't', url: 'https://tools.velmora.net/t' }] };
    const { page, context } = await open({ catalogue, storage: MEMBER });
    await page.evaluate(() => openTool('missing'));
    assert.equal(await page.evaluate(() => document.body.classList.contains('webview-mode')), false);
    await context.route(h.URLS.usage, (route) => route.abort());
    await page.locator('.tool-card').click();
    await h.settle(page);
    assert.equal(await page.evaluate(() => document.body.classList.contains('webview-mode')), true);
    await context.close();
  });

  test('a tool address that is script is not loaded into the frame', async () => {
    const catalogue = { tools: [{ id: 'x', name: 'x', url: 'javascript:parent.document.title="pwned"//' }] };
    const { page, context, record } = await open({ catalogue, storage: MEMBER });
    await page.locator('.tool-card').click();
    await h.settle(page);
    assert.equal(await page.title(), '브렌윅');
    assert.equal(await page.locator('#webviewFrame').getAttribute('src'), null);
    assert.equal(record.usage.length, 0);
    assert.equal(h.logsStartingWith(record, '❌ 열 수 없는 도구 주소:').length, 1);
    await context.close();
  });
});

describe('origin check', () => {
  const HOST_MISSING = { action: 'check_host_result', success: false, error: 'HOST not available' };
  const CASES = [
    { origin: 'https://tools.velmora.net', accepted: true },
    { origin: 'https://velmora.net', accepted: true },
    { origin: 'https://a.b.velmora.net', accepted: true },
    { origin: 'https://tools.velmora.net:8443', accepted: true },
    { origin: 'https://evilvelmora.net', accepted: false },
    { origin: 'https://velmora.net.evil.test', accepted: false },
    { origin: 'https://tools.velmora.net', sandbox: 'allow-scripts', accepted: false, name: 'an opaque origin' },
  ];
  for (const testCase of CASES) {
    test((testCase.name || testCase.origin) + (testCase.accepted ? ' is answered' : ' is dropped'), async () => {
      const { page, context, record } = await open();
      const tool = await addFrame(page, testCase.origin + '/tool', testCase.sandbox ? { sandbox: testCase.sandbox } : {});
      await post(tool, { action: 'check_host' });
      await waitForLogCount(page, record, '📨 메시지 내용:', 1);
      const replies = await repliesUntilMarker(page, tool);
      if (testCase.accepted) {
        assert.deepEqual(replies, [{ origin: h.PAGE_ORIGIN, data: HOST_MISSING }]);
      } else {
        assert.deepEqual(replies, []);
        assert.equal(h.logsStartingWith(record, '❌ 허용되지 않은 도메인:').length, 1);
      }
      await context.close();
    });
  }

  test('a page over plain http is dropped', async () => {
    const { page, context, record } = await open({ pageOrigin: 'http://launcher.test' });
    const tool = await addFrame(page, 'http://tools.velmora.net/tool');
    await post(tool, { action: 'check_host' });
    await waitForLogCount(page, record, '❌ 허용되지 않은 도메인:', 1);
    assert.equal(h.logsStartingWith(record, '❌ 허용되지 않은 도메인:')[0].text, '❌ 허용되지 않은 도메인: http://tools.velmora.net');
    assert.deepEqual(await repliesUntilMarker(page, tool), []);
    await context.close();
  });
});

describe('actions in desktop mode', () => {
  // Each case: the message posted, the host's answer, the expected host call and reply.
  const CASES = [
    { name: 'print_borderless', message: { action: 'print_borderless', data: { imageData: IMAGE } }, host: { resolve: '/tmp/brenwick_print_images/print_001.png' },
      call: { name: 'print_borderless', args: { imageData: IMAGE }, argCount: 2 },
      reply: { action: 'print_borderless_result', success: true, result: '/tmp/brenwick_print_images/print_001.png' }, logs: ['🖨️ 인쇄 준비...', '🖨️ 저장 결과:'] },
    { name: 'execute_print', message: { action: 'execute_print' }, host: { resolve: '2' },
      call: { name: 'execute_print', args: null, argCount: 1 },
      reply: { action: 'execute_print_result', success: true, result: '2' }, logs: ['🖨️ 인쇄 실행...', '🖨️ 인쇄 결과:'] },
    { name: 'open_print_folder', message: { action: 'open_print_folder', data: {} }, host: { resolve: null },
      call: { name: 'open_print_folder', args: null, argCount: 1 },
      reply: { action: 'open_print_folder_result', success: true, result: null }, logs: ['📁 인쇄 폴더 열기...'] },
    { name: 'copy_image_to_clipboard', message: { action: 'copy_image_to_clipboard', data: { imageData: IMAGE } }, host: { resolve: null },
      call: { name: 'copy_image_to_clipboard', args: { imageData: IMAGE }, argCount: 2 },
      reply: { action: 'copy_image_result', success: true, result: null }, logs: ['📋 클립보드 복사 명령 실행...'] },
    { name: 'copy_image_to_clipboard failing', message: { action: 'copy_image_to_clipboard', data: { imageData: IMAGE } }, host: { reject: '클립보드 복사 실패: 접근 거부' },
      call: { name: 'copy_image_to_clipboard', args: { imageData: IMAGE }, argCount: 2 },
      reply: { action: 'copy_image_to_clipboard_result', success: false, error: '클립보드 복사 실패: 접근 거부' }, logs: ['📋 클립보드 복사 명령 실행...'] },
    { name: 'save_to_folder', message: { action: 'save_to_folder', data: { imageData: IMAGE, filename: '우리반 "사진".png' } }, host: { resolve: '/home/t/우리반 "사진".png' },
      call: { name: 'save_to_folder', args: { imageData: IMAGE, filename: '우리반 "사진".png', sourceUrl: 'https://tools.velmora.net' }, argCount: 2 },
      reply: { action: 'save_to_folder_result', success: true, result: '/home/t/우리반 "사진".png' }, logs: ['💾 폴더 저장 명령 실행...'] },
    { name: 'save_to_folder cancelled', message: { action: 'save_to_folder', data: { imageData: IMAGE, filename: 'a.png' } }, host: { reject: '폴더 선택이 취소되었습니다' },
      call: { name: 'save_to_folder', args: { imageData: IMAGE, filename: 'a.png', sourceUrl: 'https://tools.velmora.net' }, argCount: 2 },
      reply: { action: 'save_to_folder_result', success: false, error: '폴더 선택이 취소되었습니다' }, logs: ['💾 폴더 저장 명령 실행...'] },
    { name: 'a host failure as an error object', message: { action: 'execute_print' }, host: { rejectError: '인쇄할 이미지가 없습니다.' },
      call: { name: 'execute_print', args: null, argCount: 1 },
      reply: { action: 'execute_print_result', success: false, error: '인쇄할 이미지가 없습니다.' }, logs: ['🖨️ 인쇄 실행...'] },
    { name: 'print_borderless without data', message: { action: 'print_borderless' }, host: { resolve: 'x' }, call: null,
      reply: { action: 'print_borderless_result', success: false, error: '요청에 data가 없습니다.' }, logs: ['🖨️ 인쇄 준비...'] },
    { name: 'save_to_folder with text data', message: { action: 'save_to_folder', data: 'abc' }, host: { resolve: 'x' }, call: null,
      reply: { action: 'save_to_folder_result', success: false, error: '요청에 data가 없습니다.' }, logs: ['💾 폴더 저장 명령 실행...'] },
    { name: 'check_host', message: { action: 'check_host' }, host: null, call: null,
      reply: { action: 'check_host_result', hasHost: true }, logs: [] },
  ];
  for (const testCase of CASES) {
    test(testCase.name, async () => {
      const { page, context, record } = await open({ desktop: { invoke: { [testCase.message.action]: testCase.host } } });
      const tool = await addFrame(page, 'https://tools.velmora.net/tool');
      await post(tool, testCase.message);
      const replies = await waitForReplies(tool, 1);
      assert.deepEqual(replies, [{ origin: h.PAGE_ORIGIN, data: testCase.reply }]);
      const calls = (await h.desktopCalls(page, 'invoke')).filter((call) => call.name !== 'get_app_version');
      assert.deepEqual(calls, testCase.call ? [{ kind: 'invoke', ...testCase.call }] : []);
      for (const line of testCase.logs) assert.equal(h.logsStartingWith(record, line).length, 1, line);
      assert.equal(h.logsStartingWith(record, '📩 postMessage 수신: ' + testCase.message.action).length, 1);
      await context.close();
    });
  }

  const DROPPED = [
    { name: 'an unknown action', message: { action: 'format_disk' }, log: '❓ 알 수 없는 action: format_disk' },
    { name: 'an action named like an object member', message: { action: 'constructor', data: {} }, log: '❓ 알 수 없는 action: constructor' },
    { name: 'a message without action', message: { data: { imageData: IMAGE } }, log: '❌ action 없음' },
    { name: 'a message that is a text', message: 'print_borderless', log: '❌ action 없음' },
    { name: 'a message that is null', message: null, log: '❌ action 없음' },
  ];
  for (const testCase of DROPPED) {
    test(testCase.name + ' gets no reply', async () => {
      const { page, context, record } = await open({ desktop: {} });
      const tool = await addFrame(page, 'https://tools.velmora.net/tool');
      await post(tool, testCase.message);
      await waitForLogCount(page, record, testCase.log, 1);
      assert.deepEqual(await repliesUntilMarker(page, tool), []);
      assert.equal((await h.desktopCalls(page, 'invoke')).filter((call) => call.name !== 'get_app_version').length, 0);
      await context.close();
    });
  }

  test('replies go to their own senders in the order the commands finish', async () => {
    const { page, context } = await open({ desktop: { invoke: { print_borderless: 'pending', save_to_folder: 'pending' } } });
    const first = await addFrame(page, 'https://tools.velmora.net/one');
    const second = await addFrame(page, 'https://velmora.net/two');
    await post(first, { action: 'print_borderless', data: { imageData: IMAGE } });
    await post(second, { action: 'save_to_folder', data: { imageData: IMAGE, filename: 'b.png' } });
    await post(second, { action: 'check_host' });
    await page.waitForFunction(() => window.__pending.print_borderless && window.__pending.save_to_folder);
    await page.evaluate(() => window.__pending.save_to_folder.resolve('/b.png'));
    await page.evaluate(() => window.__pending.print_borderless.resolve('/print_001.png'));
    assert.deepEqual((await waitForReplies(second, 2)).map((message) => message.data.action), ['check_host_result', 'save_to_folder_result']);
    assert.deepEqual(await repliesUntilMarker(page, first), [{ origin: h.PAGE_ORIGIN, data: { action: 'print_borderless_result', success: true, result: '/print_001.png' } }]);
    assert.equal((await repliesUntilMarker(page, second)).length, 2);
    await context.close();
  });
});

describe('actions in browser mode', () => {
  const ACTIONS = ['print_borderless', 'execute_print', 'open_print_folder', 'copy_image_to_clipboard', 'save_to_folder', 'check_host', 'format_disk'];
  test('every accepted action gets the failure reply "HOST not available"', async () => {
    const { page, context, record } = await open();
    const tool = await addFrame(page, 'https://tools.velmora.net/tool');
    for (const action of ACTIONS) await post(tool, { action, data: { imageData: IMAGE } });
    const replies = await waitForReplies(tool, ACTIONS.length);
    assert.deepEqual(replies.map((message) => message.data),
      ACTIONS.map((action) => ({ action: action + '_result', success: false, error: 'HOST not available' })));
    assert.equal(record.logs.filter((line) => line.type === 'error' && line.text.startsWith('❌ HOST')).length, ACTIONS.length);
    await context.close();
  });
});

describe('a tool opened from its card', () => {
  test('talks to the page through the same bridge', async () => {
    const catalogue = { tools: [{ id: 'p', name: '인쇄', url: 'https://tools.velmora.net/print' }] };
    const { page, context } = await open({ catalogue, storage: MEMBER, desktop: { invoke: { open_print_folder: { resolve: null } } } });
    await page.locator('.tool-card').click();
    await page.waitForFunction(() => document.getElementById('webviewFrame').src !== '');
    const frame = await (await page.$('#webviewFrame')).contentFrame();
    await frame.waitForFunction(() => Array.isArray(window.received));
    const tool = { id: 'webviewFrame', frame };
    await post(tool, { action: 'open_print_folder' });
    assert.deepEqual((await waitForReplies(tool, 1))[0].data, { action: 'open_print_folder_result', success: true, result: null });
    await context.close();
  });
});
