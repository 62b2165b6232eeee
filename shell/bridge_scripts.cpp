#include "shell/bridge_scripts.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/random_bytes.h"

namespace brenwick::shell {

std::string bridge_main_world_script() {
    std::string script = R"JS((() => {
  if (window.top !== window || window.desktop) return;
  const REQUEST = 'brenwick-bridge-request';
  const RESPONSE = 'brenwick-bridge-response';
  const EVENT = 'brenwick-bridge-event';
  let nextId = 1;
  const pending = new Map();
  const channels = new Map();

  window.addEventListener(RESPONSE, (e) => {
    let reply;
    try { reply = JSON.parse(e.detail); } catch (_) { return; }
    const entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.error);
  });
  window.addEventListener(EVENT, (e) => {
    let message;
    try { message = JSON.parse(e.detail); } catch (_) { return; }
    const callback = channels.get(message.channel);
    if (callback) { try { callback(message.payload); } catch (err) { console.error(err); } }
  });

  // A long string (a picture's data URL) goes to the relay as it is, in an
  // event of its own just before its request, whose text holds
  // {"\u0000brenwick-long-text": i} in its place: a string crosses to the
  // relay's world without a copy, where escaping it into the request's text
  // and parsing it back there would read it twice.
  const LONG_TEXT = @LONG@;
  const LONG_TEXT_EVENT = 'brenwick-bridge-long-text';
  function request(kind, payload) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const texts = [];
      const detail = JSON.stringify({ id, kind, payload }, (key, value) =>
        (typeof value === 'string' && value.length >= LONG_TEXT ? { '\u0000brenwick-long-text': texts.push(value) - 1 } : value));
      for (const text of texts) window.dispatchEvent(new CustomEvent(LONG_TEXT_EVENT, { detail: text }));
      window.dispatchEvent(new CustomEvent(REQUEST, { detail }));
    });
  }

  function makeUpdate(record) {
    if (record === null || record === undefined) return null;
    const { rid, ...fields } = record;
    return Object.freeze({
      ...fields,
      downloadAndInstall(onEvent) {
        const channel = 'update-' + (nextId++);
        if (typeof onEvent === 'function') channels.set(channel, onEvent);
        return request('updater.downloadAndInstall', { rid, channel })
          .finally(() => channels.delete(channel));
      },
    });
  }

  const desktop = {
    invoke: (name, args) => request('invoke', { name: String(name), args: args === undefined ? {} : args }),
    dialog: Object.freeze({
      ask: (message, options) => request('dialog.ask', {
        message: String(message),
        title: options && options.title !== undefined ? String(options.title) : '',
        kind: options && options.kind !== undefined ? String(options.kind) : 'info',
      }),
      message: (text) => request('dialog.message', { text: String(text) }).then(() => undefined),
      confirm: (text) => request('dialog.confirm', { text: String(text) }),
    }),
    shell: Object.freeze({
      open: (address) => request('shell.open', { address: String(address) }).then(() => undefined),
    }),
    updater: Object.freeze({
      check: (options) => request('updater.check', { options: options || {} }).then(makeUpdate),
    }),
    deepLink: Object.freeze({
      getCurrent: () => request('deepLink.getCurrent', {}),
    }),
  };
  Object.defineProperty(window, 'desktop', { value: Object.freeze(desktop), enumerable: true });

  // The page's alert does not wait for the user; its confirm answers with a promise.
  window.alert = (message) => { desktop.dialog.message(message === undefined ? '' : String(message)).catch(() => {}); };
  window.confirm = (message) => desktop.dialog.confirm(message === undefined ? '' : String(message));

  // Links meant for a new window open in the system's default program.
  document.addEventListener('click', (e) => {
    if (e.defaultPrevented) return;
    const link = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const address = link.href;
    if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    e.preventDefault();
    desktop.shell.open(address).catch((err) => console.error(err));
  }, true);
})();)JS";
    script.replace(script.find("@LONG@"), 6, std::to_string(k_long_text_length));
    return script;
}

std::string long_text_mark(std::string_view token) {
    return "brenwick-long-text:" + std::string(token);
}

std::string bridge_relay_script(std::string_view token, std::string_view post_expression,
                                std::string_view prelude, bool long_texts_apart) {
    std::string script = R"JS((() => {
  const TOKEN = @TOKEN@;
@PRELUDE@
  const post = (m) => @POST@;
  const LONG_TEXTS_APART = @APART@;
  const LONG_TEXT = @LONG@;
  const MARK = @MARK@;
  // The message's JSON text, or with long texts apart [text, long...]: a
  // long string is handed to the webview as it is, which copies it once,
  // where escaping it into the text and parsing it back would read it
  // twice more.
  // A string holding U+0000 stays in the text, escaped: a webview that
  // hands the host its messages as C strings (WebView2) would cut it there.
  const encode = (message) => {
    if (!LONG_TEXTS_APART) return JSON.stringify(message);
    const texts = [];
    const text = JSON.stringify(message, (key, value) =>
      (typeof value === 'string' && value.length >= LONG_TEXT && value.indexOf('\u0000') < 0
        ? { [MARK]: texts.push(value) - 1 } : value));
    return texts.length ? [text, ...texts] : text;
  };
  // The long texts of the request that comes next (dispatching is
  // synchronous: the page's script sends them and then the request in one
  // go), put back where the request's text marks them.
  let longTexts = [];
  window.addEventListener('brenwick-bridge-long-text', (e) => {
    if (typeof e.detail === 'string') longTexts.push(e.detail);
  });
  const PAGE_MARK = '\u0000brenwick-long-text';
  const restore = (texts) => (key, value) => {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return value;
    const keys = Object.keys(value);
    const index = value[PAGE_MARK];
    return keys.length === 1 && keys[0] === PAGE_MARK && Number.isInteger(index) && index >= 0 && index < texts.length
      ? texts[index] : value;
  };
  window.addEventListener('brenwick-bridge-request', (e) => {
    const texts = longTexts;
    longTexts = [];
    let request;
    try { request = JSON.parse(e.detail, texts.length ? restore(texts) : undefined); } catch (_) { return; }
    const respond = (reply) => window.dispatchEvent(
      new CustomEvent('brenwick-bridge-response', { detail: JSON.stringify(reply) }));
    let message;
    try {
      message = encode({ token: TOKEN, kind: String(request.kind), payload: request.payload });
    } catch (err) {
      respond({ id: request.id, ok: false, error: String(err && err.message || err) });
      return;
    }
    Promise.resolve(post(message)).then(
      (text) => respond({ id: request.id, ok: true, value: text === undefined || text === '' ? null : JSON.parse(text) }),
      (err) => respond({ id: request.id, ok: false, error: err && err.message !== undefined ? err.message : String(err) }));
  });
  window.__brenwickBridgeEvent = (channel, payload) => window.dispatchEvent(
    new CustomEvent('brenwick-bridge-event', { detail: JSON.stringify({ channel, payload }) }));
})();)JS";
    const auto replace = [&](std::string_view key, std::string_view value) {
        script.replace(script.find(key), key.size(), value);
    };
    replace("@TOKEN@", nlohmann::json(std::string(token)).dump());
    replace("@PRELUDE@", prelude);
    replace("@POST@", post_expression);
    replace("@APART@", long_texts_apart ? "true" : "false");
    replace("@LONG@", std::to_string(k_long_text_length));
    replace("@MARK@", nlohmann::json(long_text_mark(token)).dump());
    return script;
}

std::string bridge_event_script(std::string_view channel, std::string_view payload_json) {
    return "window.__brenwickBridgeEvent(" + nlohmann::json(std::string(channel)).dump() + ", " +
           std::string(payload_json) + ")";
}

std::string top_frame_bridge_script(std::string_view token, std::string_view app_prefix) {
    static constexpr std::string_view prelude = R"JS(
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  let sequence = 0;
  const waiting = new Map();
  // Every document numbers its requests from 1: an answer names the
  // document it is for, so one meant for the page before a reload never
  // settles a request of this one.
  const documentId = Array.from(crypto.getRandomValues(new Uint8Array(16)),
    (b) => b.toString(16).padStart(2, '0')).join('');
  channel.addEventListener('message', (e) => {
    const reply = e.data;
    if (!reply || typeof reply !== 'object' || typeof reply.brenwickReply !== 'number') return;
    if (reply.brenwickDocument !== documentId) return;
    const entry = waiting.get(reply.brenwickReply);
    if (!entry) return;
    waiting.delete(reply.brenwickReply);
    if (reply.ok) entry.resolve(reply.text); else entry.reject(new Error(String(reply.error)));
  });
  // One text per request: a header line, {seq, doc, lengths} as JSON,
  // then the message's parts as they are, one after the other: its text,
  // then its long strings, which are neither escaped into JSON nor parsed
  // back on the way. Each part's length is in UTF-16 code units, as the
  // host receives the text.
  const postToHost = (m) => new Promise((resolve, reject) => {
    const seq = ++sequence;
    waiting.set(seq, { resolve, reject });
    const parts = typeof m === 'string' ? [m] : m;
    const header = JSON.stringify({ seq, doc: documentId, lengths: parts.map((part) => part.length) });
    channel.postMessage(header + '\n' + parts.join(''));
  });
)JS";
    return "if (window.top === window && location.href.startsWith(" +
           nlohmann::json(std::string(app_prefix)).dump() + ")) {\n" +
           bridge_relay_script(token, "postToHost(m)", prelude, true) + "\n" +
           bridge_main_world_script() + "\n}\n";
}

std::string make_bridge_token() {
    std::array<std::uint8_t, 32> bytes{};
    if (!platform::fill_random(bytes)) {
        // Without the system's generator the token is the standard library's
        // nondeterministic source; the bridge still refuses messages
        // without it.
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    std::string hex;
    for (const unsigned char b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

}  // namespace brenwick::shell
