'use strict';
// What the accessibility and keyboard tests share: a catalogue, a notice and a member, the
// launcher opened in one of the states a teacher meets, and axe-core run in the page with
// the WCAG 2.2 A/AA rules.

const fs = require('node:fs');
const h = require('./harness');

const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

const CATALOGUE = {
  categories: ['사진', '글자'],
  tools: [
    { id: 'photo', name: '사진 쪼개기', description: '사진을 나눠요', category: '사진', url: 'https://tools.velmora.net/photo', icon: '✂️' },
    { id: 'callig', name: '캘리그래피', description: '예쁜 글씨', category: '글자', url: 'https://tools.velmora.net/callig', iconUrl: 'https://tools.velmora.net/icon.svg' },
    { id: 'garland', name: '가랜드 만들기', description: '', category: '사진', url: 'https://tools.velmora.net/garland' },
  ],
};
const NOTICE = { id: 'n1', show: true, title: '공지 제목', message: '공지 내용', url: 'https://www.velmora.net/notice' };
const MEMBER = { user_info: JSON.stringify({ memNo: '7', name: '김선생' }), auth_token: '7' };
// A Wednesday, so the week strip has a today cell with events beside it.
const NOW = new Date('2027-01-06T10:00:00+09:00');
const EVENTS = { events: [{ date: '2027-01-06', title: '소풍' }, { date: '2027-01-07', title: '회의' }] };

// `loading: true` opens it with a catalogue request that is never answered, and does not
// wait for the page's requests to be over.
async function openState(browser, options = {}) {
  const { loading, ...rest } = options;
  const opened = await h.openLauncher(browser, {
    catalogue: loading ? () => new Promise(() => {}) : CATALOGUE, notice: NOTICE, events: EVENTS, now: NOW, ...rest,
  });
  if (loading) {
    await opened.page.locator('.loading').waitFor();
  } else {
    await h.settle(opened.page);
  }
  return opened;
}

function describeViolation(violation) {
  const nodes = violation.nodes.map((node) => '    ' + node.target.join(' ') + ': ' + node.failureSummary.replace(/\n/g, ' / '));
  return violation.id + ' (' + violation.impact + '): ' + violation.help + '\n' + nodes.join('\n');
}

// Runs axe over the launcher's own document; tool frames are other origins and not ours.
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate((tags) => window.axe.run(
    { exclude: [['#webviewFrame']] },
    { runOnly: { type: 'tag', values: tags }, iframes: false, resultTypes: ['violations'] },
  ), WCAG_TAGS);
  return result.violations.map(describeViolation);
}

module.exports = {
  CATALOGUE, NOTICE, MEMBER, NOW, EVENTS, WCAG_TAGS,
  openState, axeViolations,
};
