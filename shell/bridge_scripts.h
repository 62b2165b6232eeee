// The page-side halves of the host bridge, shared by every webview backend.
//
// The bridge has two scripts. The main-world script defines `window.desktop`
// (and the `alert` / `confirm` replacements and the "_blank" link handling)
// and talks only by CustomEvents on `window`, with JSON text as the detail.
// The relay script runs in an isolated script world, which neither the
// page's own scripts nor any frame can see; it alone knows the per-process
// token and the native message handler.
#pragma once

#include <string>
#include <string_view>

namespace brenwick::shell {

// The name of the native message handler, registered in the isolated world.
inline constexpr std::string_view k_bridge_handler = "brenwickBridge";

// The main-world script: `window.desktop` and the injected environment.
std::string bridge_main_world_script();

// The relay, for an isolated world where the webview has one. `token` is
// the per-process secret every message must carry; `post_expression` is
// the backend's call that posts a message text `m` to the host and yields a
// promise of the reply text; `prelude`, run first inside the relay's
// closure, may define what that call needs.
std::string bridge_relay_script(std::string_view token, std::string_view post_expression,
                                std::string_view prelude = {});

// A script for the isolated world that hands an event (`payload_json`, JSON
// text) to the page callback registered under `channel`.
std::string bridge_event_script(std::string_view channel, std::string_view payload_json);

// The whole bridge for a webview without isolated script worlds (WebView2),
// injected into every top document of the app page's window: it sets up
// the relay and `window.desktop` only in the top frame of the app origin
// (`app_prefix`), and talks to the host through `window.chrome.webview`:
// each request is posted as the text {"seq": n, "message": <relay message>},
// and the host answers with a web message {brenwickReply: n, ok, text |
// error}. Frames cannot reach the top document's channel, and the host
// checks every message's sender and token.
std::string top_frame_bridge_script(std::string_view token, std::string_view app_prefix);

// A fresh random token (hex) for this process.
std::string make_bridge_token();

}  // namespace brenwick::shell
