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

// Which document a navigation would replace, as far as the webview says
// when it asks.
enum class navigation_target {
    top_document,  // the window's own document
    frame,         // the document of one of its frames
    unknown,       // not said (WebKitGTK asks before it knows)
};

struct navigation_request {
    std::string_view address;
    navigation_target target = navigation_target::unknown;
    // The window was made for the app's own page (the main window).
    bool app_window = false;
};

// The rules, by address and by the document it would replace:
//   - The window made for the app page never shows another top document
//     than the app page: a framed page that sends the top document elsewhere
//     is refused and the launcher stays. Its own reloads and moves within the
//     app origin are allowed.
//   - The top document of any other window may show the app origin, web
//     pages and the browser's own documents (about:, data:, blob:); frames
//     the same but the app origin.
//   - Mail and phone links go to the desktop only from the top document of
//     the app page's window; from a frame or another window they are refused.
//   - Anything else (file:, javascript:, custom schemes) is refused.
//
// With an unknown target the verdict allows what a frame or a top document
// may show, and in the app page's window also mail and phone links, which no webview can
// show: the backend must ask again once it knows the target (WebKitGTK: the
// response of the top document's main resource, the failed load of a mail
// link in the top document, and the top document's commit for the
// documents that have neither).
navigation_verdict decide_navigation(const navigation_request& request,
                                     std::string_view app_prefix);

// A page's request for a new browser window never opens one. One the user
// started (a click on a link or a button that opens a window) goes to the
// desktop when it is a web, mail or phone address that the open-address
// scope allows; anything else, and every request no user started (a timer,
// a page's own script on load), is dropped.
navigation_verdict decide_new_window(std::string_view address, bool user_initiated,
                                     const std::function<bool(std::string_view)>& open_allowed);

}  // namespace brenwick::shell
