// Which addresses a window may show, which go to the desktop and which page
// counts as the app's own: the rules every webview backend applies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brenwick::shell {

// The app origin with its trailing slash: "app://localhost/" for
// "app://localhost/index.html". An address without a path is its own prefix.
std::string app_prefix_of(std::string_view main_page_url);

// True when `address` lies under the app origin `app_prefix` (as given by
// app_prefix_of). "app://localhost.evil/" is not under "app://localhost/".
bool is_app_address(std::string_view address, std::string_view app_prefix);

// What becomes of a navigation in a window or one of its frames.
enum class navigation_verdict {
    allow,            // the webview loads it
    refuse,           // nothing happens
    hand_to_desktop,  // refused here, and the desktop's handler opens it
};

// A page or frame may show the app origin, web pages and the browser's own
// documents (about:, data:, blob:); mail and phone links go to the desktop;
// anything else (file:, javascript:, custom schemes) is refused.
navigation_verdict decide_navigation(std::string_view address, std::string_view app_prefix);

// A page's request for a new browser window never opens one: a web, mail or
// phone address that the open-address scope allows goes to the desktop,
// anything else is dropped.
navigation_verdict decide_new_window(std::string_view address,
                                     const std::function<bool(std::string_view)>& open_allowed);

}  // namespace brenwick::shell
