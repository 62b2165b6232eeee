// The bridge for webviews without isolated worlds, run in node against a
// stand-in of the page's window and its `chrome.webview` channel: where it
// sets up `window.desktop`, what it posts to the host, and how answers come
// back. Node runs on the build machine, so this is a Linux case; the
// script's text is the same on every platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/bridge_scripts.h"

namespace brenwick::shell {
namespace {

constexpr const char* k_token = "0123456789abcdef";

// A minimal page: `location`, `window.top`, events on window and document,
// and a channel that records posted texts and delivers host answers.
constexpr const char* k_harness = R"JS(
const assert = require('node:assert/strict');
const fs = require('node:fs');
const [script, href, framed] = [fs.readFileSync(process.argv[2], 'utf8'), process.argv[3], process.argv[4] === 'framed'];
const posted = [];
const channel = new EventTarget();
channel.postMessage = (text) => posted.push(text);
const answer = (data) => { const e = new Event('message'); e.data = data; channel.dispatchEvent(e); };
const win = new EventTarget();
win.chrome = { webview: channel };
win.top = framed ? {} : win;
win.console = console;
globalThis.window = win;
globalThis.location = { href };
globalThis.document = new EventTarget();
globalThis.window.window = win;
new Function('window', 'location', 'document', script)(win, globalThis.location, globalThis.document);
const tick = () => new Promise((r) => setImmediate(r));
// A posted text: its header line and the parts the header measures, which
// fill the rest exactly.
const unframe = (text) => {
  const end = text.indexOf('\n');
  const header = JSON.parse(text.slice(0, end));
  let rest = text.slice(end + 1);
  const parts = header.lengths.map((length) => { const part = rest.slice(0, length); rest = rest.slice(length); return part; });
  assert.equal(rest, '');
  return { ...header, parts };
};
(async () => {
  if (process.argv[5] === 'absent') {
    assert.equal(win.desktop, undefined);
    assert.equal(win.alert, undefined);
    console.log('ok');
    return;
  }
  assert.equal(typeof win.desktop.invoke, 'function');
  const version = win.desktop.invoke('get_app_version', { a: 1 });
  await tick();
  assert.equal(posted.length, 1);
  const envelope = unframe(posted[0]);
  assert.equal(envelope.seq, 1);
  // Each document names itself with an id of its own.
  assert.match(envelope.doc, /^[0-9a-f]{32}$/);
  const doc = envelope.doc;
  assert.equal(envelope.parts.length, 1);
  const message = JSON.parse(envelope.parts[0]);
  assert.deepEqual(message, { token: process.argv[6], kind: 'invoke', payload: { name: 'get_app_version', args: { a: 1 } } });

  const refused = win.desktop.dialog.confirm('정말요?');
  await tick();
  const second = unframe(posted[1]);
  assert.equal(second.seq, 2);
  assert.equal(second.doc, doc);
  assert.equal(JSON.parse(second.parts[0]).kind, 'dialog.confirm');

  // Answers out of order, unknown numbers and foreign messages are harmless.
  answer({ brenwickReply: 99, brenwickDocument: doc, ok: true, text: '"stray"' });
  answer('plain text');
  answer(null);
  // An answer for another document (the page before a reload) or for none.
  answer({ brenwickReply: 1, brenwickDocument: 'f'.repeat(32), ok: true, text: '"other page"' });
  answer({ brenwickReply: 1, ok: true, text: '"no page"' });
  answer({ brenwickReply: 2, brenwickDocument: doc, ok: false, error: 'dialog:confirm not allowed' });
  answer({ brenwickReply: 1, brenwickDocument: doc, ok: true, text: '"1.0.1"' });
  assert.equal(await version, '1.0.1');
  await assert.rejects(refused, (e) => e === 'dialog:confirm not allowed');
  // An answer is used once.
  answer({ brenwickReply: 1, brenwickDocument: doc, ok: true, text: '"again"' });
  const next = win.desktop.invoke('x');
  await tick();
  assert.equal(unframe(posted[2]).seq, 3);
  answer({ brenwickReply: 3, brenwickDocument: doc, ok: true, text: 'null' });
  assert.equal(await next, null);

  // A picture's text follows the message's text as it is, marked in it by
  // its index; one holding U+0000, which a C string would cut, stays in the
  // text, escaped.
  const picture = 'data:image/png;base64,' + '가A'.repeat(40000);
  const withNul = 'x\u0000'.repeat(40000);
  win.desktop.invoke('save_to_folder', { imageData: picture, note: withNul });
  await tick();
  const saved = unframe(posted[3]);
  assert.deepEqual(saved.lengths, [saved.parts[0].length, picture.length]);
  assert.equal(saved.parts[1], picture);
  assert.deepEqual(JSON.parse(saved.parts[0]).payload.args,
    { imageData: { ['brenwick-long-text:' + process.argv[6]]: 0 }, note: withNul });
  console.log('ok');
})().catch((e) => { console.error(e); process.exit(1); });
)JS";

// The relay of a webview with isolated worlds, its long texts apart, with
// the main-world script on one stand-in window: what the relay posts for a
// short message and for one with a picture's text.
constexpr const char* k_relay_harness = R"JS(
const assert = require('node:assert/strict');
const fs = require('node:fs');
const [relay, main, token, apart] = [fs.readFileSync(process.argv[2], 'utf8'), fs.readFileSync(process.argv[3], 'utf8'), process.argv[4], process.argv[5] === 'apart'];
const posted = [];
const win = new EventTarget();
win.top = win;
win.console = console;
win.post = (m) => { posted.push(m); return Promise.resolve('"stored"'); };
let longTextEvents = 0;
win.addEventListener('brenwick-bridge-long-text', () => { longTextEvents += 1; });
globalThis.window = win;
globalThis.document = new EventTarget();
win.window = win;
new Function('window', 'document', relay)(win, globalThis.document);
new Function('window', 'document', main)(win, globalThis.document);
(async () => {
  assert.equal(await win.desktop.invoke('get_app_version', { a: 'short' }), 'stored');
  assert.equal(typeof posted[0], 'string');
  assert.deepEqual(JSON.parse(posted[0]).payload, { name: 'get_app_version', args: { a: 'short' } });
  const picture = 'data:image/png;base64,' + 'A'.repeat(70000);
  const named = 'B'.repeat(65536);
  const args = { imageData: picture, filename: 'x.png', list: [named], mark: { '\u0000brenwick-long-text': 5 } };
  assert.equal(await win.desktop.invoke('save_to_folder', args), 'stored');
  // The page's script handed both long strings over apart, not in its text.
  assert.equal(longTextEvents, 2);
  if (!apart) {
    // The relay without long texts apart posts the whole request as text.
    assert.deepEqual(JSON.parse(posted[1]), { token, kind: 'invoke', payload: { name: 'save_to_folder', args } });
    console.log('ok');
    return;
  }
  const [text, ...texts] = posted[1];
  const mark = 'brenwick-long-text:' + token;
  assert.deepEqual(JSON.parse(text), { token, kind: 'invoke',
    payload: { name: 'save_to_folder', args: { imageData: { [mark]: 0 }, filename: 'x.png', list: [{ [mark]: 1 }], mark: args.mark } } });
  assert.equal(texts.length, 2);
  assert.ok(texts[0] === picture && texts[1] === named);
  console.log('ok');
})().catch((e) => { console.error(e); process.exit(1); });
)JS";

class top_frame_bridge : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("node --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "node not found";
        folder = std::filesystem::temp_directory_path() /
                 ("brenwick-top-frame-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "bridge.js")
            << top_frame_bridge_script(k_token, "http://app.localhost/");
        std::ofstream(folder / "harness.js") << k_harness;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs the harness; true when every assertion in it held.
    bool run(const std::string& href, const char* frame, const char* expect) {
        const std::string command = "node " + (folder / "harness.js").native() + " " +
                                    (folder / "bridge.js").native() + " '" + href + "' " + frame +
                                    " " + expect + " " + k_token + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return false;
        std::string output;
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = ::pclose(pipe);
        EXPECT_EQ(status, 0) << href << " " << frame << ": " << output;
        return status == 0 && output == "ok\n";
    }

    std::filesystem::path folder;
};

TEST_F(top_frame_bridge, talks_through_the_channel_in_the_app_pages_top_frame) {
    EXPECT_TRUE(run("http://app.localhost/index.html", "top", "present"));
}

TEST_F(top_frame_bridge, stays_away_from_other_pages_and_frames) {
    for (const char* href : {"https://www.velmora.net/", "http://app.localhost.evil/index.html",
                             "about:blank", "https://app.localhost/index.html"}) {
        EXPECT_TRUE(run(href, "top", "absent")) << href;
    }
    EXPECT_TRUE(run("http://app.localhost/index.html", "framed", "absent"));
}

// The main-world script hands long strings to the relay in events of
// their own; the relay puts them back, and posts them beside its text or
// within it.
TEST(relay_with_long_texts, carries_them_apart_or_within_the_text) {
    if (std::system("node --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "node not found";
    for (const bool apart : {true, false}) {
        SCOPED_TRACE(apart ? "apart" : "within");
        const auto folder = std::filesystem::temp_directory_path() /
                            ("brenwick-relay-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "relay.js")
            << bridge_relay_script(k_token, "window.post(m)", {}, apart);
        std::ofstream(folder / "main.js") << bridge_main_world_script();
        std::ofstream(folder / "harness.js") << k_relay_harness;
        const std::string command = "node " + (folder / "harness.js").native() + " " +
                                    (folder / "relay.js").native() + " " +
                                    (folder / "main.js").native() + " " + k_token + " " +
                                    (apart ? "apart" : "within") + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << output;
        EXPECT_EQ(output, "ok\n");
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
}  // namespace brenwick::shell
