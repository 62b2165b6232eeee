'use strict';
// Shared set-up of the page tests: Debian's Chromium driven by playwright-core, the real
// ui/index.html served from a routed origin, the service faked by request routing, tool
// pages in real cross-origin frames and an optional fake host bridge (window.desktop).

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

const PAGE_FILE = path.resolve(__dirname, '../../ui/index.html');
const PAGE_ORIGIN = 'https://launcher.test';
const PAGE_URL = PAGE_ORIGIN + '/index.html';
const CONTENT = 'https://content.velmora.net';
const URLS = {
  catalogue: CONTENT + '/api/apps/tolvik/launcher/data.json',
  notice: CONTENT + '/api/apps/tolvik/launcher/notice.json',
  usage: CONTENT + '/api/apps/tolvik/launcher/usage',
  events: CONTENT + '/api/apps/sarnel/events',
  scheduleApp: CONTENT + '/apps/sarnel/',
  login: 'https://www.velmora.net/login?appUrl=quillo://login',
  share: CONTENT + '/download/brenwick-setup.exe',
};

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A tool page: keeps every message it receives so a test can read them back.
const TOOL_PAGE = `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>tool</title></head>
<body><p>tool page</p><script>
window.received = [];
window.addEventListener('message', (event) => {
  window.received.push({ origin: event.origin, data: event.data });
});
</script></body></html>`;

// Playwright gives every launch a fresh temporary user-data folder and removes it after.
function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

function json(body, status = 200) {
  return {
    status,
    contentType: 'application/json; charset=utf-8',
    headers: { 'access-control-allow-origin': '*' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  };
}

// Runs in the page before its own script: a host bridge that records each call and answers
// from window.__plan, which tests may change at any time. Only the launcher's top frame
// gets it, as the real host does. window.__handled lists each answer the page has taken
// and acted on, and window.__windowOpens each address the page asked a new window for.
function installFakeDesktop(plan) {
  if (window.top !== window || location.hostname !== 'launcher.test') return;
  const calls = [];
  const pending = {};
  const handled = [];
  const windowOpens = [];
  window.__plan = plan;
  window.__calls = calls;
  window.__pending = pending;
  window.__handled = handled;
  window.__windowOpens = windowOpens;
  const openWindow = window.open;
  window.open = function open(address, ...rest) {
    windowOpens.push(String(address));
    return openWindow.call(this, address, ...rest);
  };
  // The page awaits each answer directly: a reaction attached here, before its await,
  // runs first, and the step chained after it runs once the page's own continuation has
  // run up to its next await or its end. So "handled" means the page has acted on it.
  const tracked = (name, promise) => {
    promise.then(() => {}, () => {}).then(() => handled.push(name));
    return promise;
  };
  // Answers "pending" by a promise that the test settles through window.__pending[name].
  const promised = (name, outcome, value) => {
    if (outcome === 'pending') {
      return new Promise((resolve, reject) => { pending[name] = { resolve, reject }; });
    }
    if (outcome && typeof outcome === 'object' && 'rejectError' in outcome) {
      return Promise.reject(new Error(outcome.rejectError));
    }
    if (outcome && typeof outcome === 'object' && 'reject' in outcome) {
      return Promise.reject(outcome.reject);
    }
    if (outcome && typeof outcome === 'object' && 'resolve' in outcome) return Promise.resolve(outcome.resolve);
    return Promise.resolve(outcome === undefined ? value : outcome);
  };
  const answer = (name, outcome, value) => tracked(name, promised(name, outcome, value));
  window.desktop = {
    invoke(name, args) {
      calls.push({ kind: 'invoke', name, args: args === undefined ? null : args, argCount: arguments.length });
      return answer(name, window.__plan.invoke?.[name], null);
    },
    dialog: {
      ask(message, options) {
        calls.push({ kind: 'ask', message, options });
        return answer('ask', window.__plan.ask, false);
      },
    },
    shell: {
      open(address) {
        calls.push({ kind: 'open', address });
        return answer('open', window.__plan.open, undefined);
      },
    },
    updater: {
      check() {
        calls.push({ kind: 'check' });
        const update = window.__plan.update;
        if (update && update.checkReject) return tracked('check', Promise.reject(update.checkReject));
        if (!update) return tracked('check', Promise.resolve(null));
        return tracked('check', Promise.resolve({
          available: update.available !== false,
          version: update.version,
          currentVersion: '1.0.1',
          date: null,
          notes: 'notes',
          rawManifest: {},
          downloadAndInstall() {
            calls.push({ kind: 'install' });
            return answer('install', update.install, undefined);
          },
        }));
      },
    },
  };
  // The host's injected dialogs: alert returns at once, confirm answers with a promise.
  window.alert = (text) => { calls.push({ kind: 'alert', text: String(text) }); };
  window.confirm = (text) => {
    calls.push({ kind: 'confirm', text: String(text) });
    return answer('confirm', window.__plan.confirm, false);
  };
}

// Runs in the page before its own script: counts the page's fetches and body reads so a
// test can wait until every request the page started has been answered and handled.
// The tracking reaction is attached before the page's own await, so by the time a wait
// ends, the page's continuation after that await has run too.
function installFetchTracker() {
  if (window.top !== window || location.hostname !== 'launcher.test') return;
  const pending = new Set();
  const track = (promise) => {
    const done = promise.then(() => {}, () => {});
    pending.add(done);
    done.then(() => pending.delete(done));
    return promise;
  };
  const originalFetch = window.fetch;
  window.fetch = function fetch(...args) { return track(originalFetch.apply(this, args)); };
  const originalJson = Response.prototype.json;
  Response.prototype.json = function json() { return track(originalJson.call(this)); };
  window.__idle = async () => {
    while (pending.size > 0) {
      await Promise.all([...pending]);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
}

// Opens the launcher page with a faked service. Options:
//   catalogue, notice, events: a JSON value, a raw text ({ raw }), { abort: true },
//     { status, body } or an async function(route) for full control;
//   desktop: a plan object for the fake bridge, or undefined for browser mode;
//   storage: local storage entries set before the page loads;
//   now: a Date the page's clock is fixed to;  query: text appended to the page address;
//   settings: replaces the page's build-settings block (as the build does);
//   pageOrigin: origin the page is served from (default https://launcher.test).
async function openLauncher(browser, options = {}) {
  const context = await browser.newContext({
    viewport: options.viewport || { width: 1400, height: 900 },
    timezoneId: options.timezoneId || 'Asia/Seoul',
    locale: 'ko-KR',
  });
  const pageOrigin = options.pageOrigin || PAGE_ORIGIN;
  const record = { usage: [], eventRequests: [], documentRequests: [], fontRequests: 0, toolRequests: [], logs: [] };

  // Nothing leaves the machine: anything not routed below is aborted.
  await context.route('**/*', (route) => route.abort());
  await context.route('https://fonts.googleapis.com/**', (route) => {
    record.fontRequests += 1;
    return route.abort();
  });
  await context.route(pageOrigin + '/**', (route) => {
    const url = new URL(route.request().url());
    if (url.pathname !== '/index.html') {
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html><title>blank</title>' });
    }
    let page = fs.readFileSync(PAGE_FILE, 'utf8');
    if (options.settings) {
      page = page.replace(/\/\*build-settings\*\/[^\n]*\/\*end-build-settings\*\//,
        '/*build-settings*/' + JSON.stringify(options.settings) + '/*end-build-settings*/');
    }
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: page });
  });
  await routeDocument(context, URLS.catalogue, () => options.catalogue, record);
  await routeDocument(context, URLS.notice, () => options.notice, record);
  await context.route(URLS.events + '?*', (route) => {
    record.eventRequests.push(route.request().url());
    return answerDocument(route, options.events === undefined ? { events: [] } : options.events);
  });
  await context.route(URLS.usage, (route) => {
    record.usage.push({ method: route.request().method(), headers: route.request().headers(),
      body: route.request().postData() });
    return route.fulfill(json({ ok: true }));
  });
  // Tool pages: any host, any port, https or http, except the service's JSON documents.
  await context.route(/^https?:\/\/(?!content\.velmora\.net\/api\/)[^/]*(velmora|evil|tools?)[^/]*\//, (route) => {
    record.toolRequests.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: TOOL_PAGE });
  });

  const page = await context.newPage();
  page.on('console', (message) => record.logs.push({ type: message.type(), text: message.text() }));
  page.on('dialog', (dialog) => {
    record.dialogs = record.dialogs || [];
    record.dialogs.push({ type: dialog.type(), message: dialog.message() });
    return dialog.type() === 'confirm' ? dialog.accept() : dialog.dismiss();
  });
  if (options.storage) await seedStorage(page, pageOrigin, options.storage);
  await page.addInitScript(installFetchTracker);
  if (options.desktop) await page.addInitScript(installFakeDesktop, options.desktop);
  if (options.now) await page.clock.setFixedTime(options.now);
  await page.goto(pageOrigin + '/index.html' + (options.query || ''));
  return { context, page, record };
}

async function seedStorage(page, pageOrigin, entries) {
  await page.goto(pageOrigin + '/seed');
  await page.evaluate((values) => {
    for (const [key, value] of Object.entries(values)) localStorage.setItem(key, value);
  }, entries);
}

async function routeDocument(context, url, current, record) {
  await context.route(url, (route) => {
    record.documentRequests.push(route.request().url());
    return answerDocument(route, current());
  });
}

async function answerDocument(route, document) {
  if (typeof document === 'function') return document(route);
  if (document === undefined || (document && document.abort)) return route.abort();
  if (document && typeof document.raw === 'string') return route.fulfill(json(document.raw, document.status || 200));
  if (document && document.status) return route.fulfill(json(document.body, document.status));
  return route.fulfill(json(document));
}

// Resolves when a console line starting with the given text has been logged.
async function waitForLog(page, record, prefix) {
  const found = () => record.logs.find((line) => line.text.startsWith(prefix));
  while (!found()) await page.waitForEvent('console');
  return found();
}

function logsStartingWith(record, prefix) {
  return record.logs.filter((line) => line.text.startsWith(prefix));
}

// Waits until every request the page has started (catalogue, notice, events, usage) has
// been answered and the page has handled the answer.
function settle(page) {
  return page.evaluate(() => window.__idle());
}

// Waits until the page has taken the fake bridge's answer to `name` (a command, "ask",
// "confirm", "open", "check" or "install") and acted on it.
function handled(page, name) {
  return page.waitForFunction((wanted) => window.__handled.includes(wanted), name);
}

function desktopCalls(page, kind) {
  return page.evaluate((wanted) => window.__calls.filter((call) => !wanted || call.kind === wanted), kind);
}

module.exports = {
  PAGE_ORIGIN, PAGE_URL, CONTENT, URLS, TOOL_PAGE,
  launchBrowser, openLauncher, waitForLog, logsStartingWith, settle, handled, desktopCalls, json, answerDocument,
};
