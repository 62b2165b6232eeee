/*
 * Judges addresses by their leading text alone. app_prefix_of turns the main page's address into
 * the prefix that is_app_address compares with, and decide_navigation combines that answer with
 * the kind of document being replaced. decide_new_window stands apart: it needs no prefix and asks
 * the caller's scope function instead.
 */
#include "shell/page_rules.h"

#include <initializer_list>

namespace brenwick::shell {
namespace {

bool starts_with_any(std::string_view address, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (address.starts_with(prefix))
            return true;
    }
    return false;
}

bool is_external_address(std::string_view address) {
    return starts_with_any(address, {"http://", "https://", "mailto:", "tel:"});
}

}  // namespace

std::string app_prefix_of(std::string_view main_page_url) {
    const auto scheme_end = main_page_url.find("://");
    const auto path = scheme_end == std::string_view::npos
                          ? std::string_view::npos
                          : main_page_url.find('/', scheme_end + 3);
    if (path == std::string_view::npos)
        return std::string(main_page_url) + (scheme_end == std::string_view::npos ? "" : "/");
    return std::string(main_page_url.substr(0, path + 1));
}

bool is_app_address(std::string_view address, std::string_view app_prefix) {
    // Every address starts with an empty prefix, so that case is ruled out first.
    return !app_prefix.empty() && address.starts_with(app_prefix);
}

navigation_verdict decide_navigation(const navigation_request& request,
                                     std::string_view app_prefix) {
    const std::string_view address = request.address;
    const bool app_address = is_app_address(address, app_prefix);
    const bool frame_may_show =
        app_address ||
        starts_with_any(address, {"https://", "http://", "about:", "data:", "blob:"});
    const bool mail_or_phone = starts_with_any(address, {"mailto:", "tel:"});
    switch (request.target) {
        case navigation_target::top_document:
            if (request.app_window) {
                if (app_address)
                    return navigation_verdict::allow;
                return mail_or_phone ? navigation_verdict::hand_to_desktop
                                     : navigation_verdict::refuse;
            }
            return frame_may_show ? navigation_verdict::allow : navigation_verdict::refuse;
        case navigation_target::frame:
            // Framed, the app page would lend its look to whatever framed it.
            return frame_may_show && !app_address ? navigation_verdict::allow
                                                  : navigation_verdict::refuse;
        // A mail or phone link is only allowed here, not handed over: the desktop gets it once the
        // target is known to be the top document, so a link in a frame does not reach it.
        case navigation_target::unknown:
            // Asked again once the target is known.
            return frame_may_show || (mail_or_phone && request.app_window)
                       ? navigation_verdict::allow
                       : navigation_verdict::refuse;
    }
    // Each enumerator returns above, so only a value outside the enumeration gets here.
    return navigation_verdict::refuse;
}

navigation_verdict decide_new_window(std::string_view address, bool user_initiated,
                                     const std::function<bool(std::string_view)>& open_allowed) {
    // The tests run from left to right, so the scope function is asked only about external
    // addresses the user started. An empty function means refusal; calling it would throw.
    if (user_initiated && is_external_address(address) && open_allowed && open_allowed(address))
        return navigation_verdict::hand_to_desktop;
    return navigation_verdict::refuse;
}

}  // namespace brenwick::shell
