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
    return !app_prefix.empty() && address.starts_with(app_prefix);
}

navigation_verdict decide_navigation(std::string_view address, std::string_view app_prefix) {
    if (is_app_address(address, app_prefix) ||
        starts_with_any(address, {"https://", "http://", "about:", "data:", "blob:"})) {
        return navigation_verdict::allow;
    }
    if (starts_with_any(address, {"mailto:", "tel:"}))
        return navigation_verdict::hand_to_desktop;
    return navigation_verdict::refuse;
}

navigation_verdict decide_new_window(std::string_view address,
                                     const std::function<bool(std::string_view)>& open_allowed) {
    if (is_external_address(address) && open_allowed && open_allowed(address))
        return navigation_verdict::hand_to_desktop;
    return navigation_verdict::refuse;
}

}  // namespace brenwick::shell
