// The page-side halves of the host bridge, shared by every webview backend.
//
// The bridge has two scripts. The main-world script defines `window.desktop`
// (and the `alert` / `confirm` replacements and the "_blank" link handling)
// and talks only by CustomEvents on `window`, with JSON text as the detail
// (a long string, a picture's data URL, goes in an event of its own just
// before its request, the string itself as the detail).
// The relay script runs in an isolated script world, which neither the
// page's own scripts nor any frame can see; it alone knows the per-process
// token and the native message handler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenwick::shell {

// The name of the native message handler, registered in the isolated world.
inline constexpr std::string_view k_bridge_handler = "brenwickBridge";

// The main-world script: `window.desktop` and the injected environment.
std::string bridge_main_world_script();

// Strings of a message at least this long (a picture's data URL) travel
// beside its text when the relay sends long texts apart.
inline constexpr std::size_t k_long_text_length = 65536;

// The relay, for an isolated world where the webview has one. `token` is
// the per-process secret every message must carry; `post_expression` is
// the backend's call that posts a message `m` to the host and yields a
// promise of the reply text; `prelude`, run first inside the relay's
// closure, may define what that call needs. `m` is the message's JSON
// text; with `long_texts_apart` it is, when the message holds strings of
// k_long_text_length or more, the array [text, long string...], each long
// string in the text replaced by {"<mark>": its index among them}, <mark>
// long_text_mark(token): the webview then carries those strings as they
// are, not escaped into JSON and parsed back.
std::string bridge_relay_script(std::string_view token, std::string_view post_expression,
                                std::string_view prelude = {}, bool long_texts_apart = false);

// The key that marks a long text's place in a relay's message text. It
// holds the token, which the page never sees, so a page cannot forge one.
std::string long_text_mark(std::string_view token);

// A script for the isolated world that hands an event (`payload_json`, JSON
// text) to the page callback registered under `channel`.
std::string bridge_event_script(std::string_view channel, std::string_view payload_json);

// The whole bridge for a webview without isolated script worlds (WebView2),
// injected into every top document of the app page's window: it sets up
// the relay and `window.desktop` only in the top frame of the app origin
// (`app_prefix`), and talks to the host through `window.chrome.webview`:
// each request is posted as one text, a header line {"seq": n, "doc": id,
// "lengths": [...]} and then the relay's message (its long texts apart)
// part after part, each as long as the header says in UTF-16 code units;
// the host answers with a web message {brenwickReply: n, brenwickDocument:
// id, ok, text | error}. Frames cannot reach the top document's channel, and the host
// checks every message's sender and token.
std::string top_frame_bridge_script(std::string_view token, std::string_view app_prefix);

// A fresh random token (hex) for this process.
std::string make_bridge_token();

}  // namespace brenwick::shell
