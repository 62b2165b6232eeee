// The user's Internet settings, as WinHttpGetIEProxyConfigForCurrentUser
// reads them (Windows and Wine keep them in the Connections key's
// DefaultConnectionSettings), are resolved per request address the way
// the page's browser on Windows resolves them: automatic detection (WPAD)
// first, then the configuration script, each through WinHttpGetProxyForUrl,
// then the fixed proxy with its bypass list. Where the settings name
// nothing, the WinHTTP-wide setting (netsh winhttp) is what WinHTTP's own
// modes would take.
#include "updater/winhttp/proxy_choice.h"

#include <expected>

#include "common/handle.h"
#include "common/os_error.h"
#include "platform/win32/wide_text.h"
#include "updater/connection_check.h"
#include "updater/proxy_address.h"
#include "updater/winhttp/proxy_rules.h"

namespace brenwick::updater::winhttp {

// The rules in proxy_rules.h use WinHTTP's numbers without its header.
static_assert(k_scheme_basic == WINHTTP_AUTH_SCHEME_BASIC);
static_assert(k_scheme_ntlm == WINHTTP_AUTH_SCHEME_NTLM);
static_assert(k_scheme_passport == WINHTTP_AUTH_SCHEME_PASSPORT);
static_assert(k_scheme_digest == WINHTTP_AUTH_SCHEME_DIGEST);
static_assert(k_scheme_negotiate == WINHTTP_AUTH_SCHEME_NEGOTIATE);
static_assert(ERROR_WINHTTP_LOGIN_FAILURE == 12015 &&
              ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT == 12166 &&
              ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT == 12167 &&
              ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR == 12178 &&
              ERROR_WINHTTP_AUTODETECTION_FAILED == 12180);

namespace {

using platform::utf8_from_wide;
using platform::wide_from_utf8;

// The settings' strings are the caller's to free with GlobalFree.
void global_free(wchar_t* text) {
    ::GlobalFree(text);
}
using global_text = handle<wchar_t, global_free>;

std::wstring take(wchar_t* text) {
    const global_text owned(text);
    return owned ? std::wstring(owned.get()) : std::wstring();
}

struct user_settings {
    bool auto_detect = false;
    std::wstring script;
    std::wstring proxy;
    std::wstring bypass;
};

std::optional<user_settings> read_user_settings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config))
        return std::nullopt;
    return user_settings{config.fAutoDetect != FALSE, take(config.lpszAutoConfigUrl),
                         take(config.lpszProxy), take(config.lpszProxyBypass)};
}

// A proxy list as WinHttpGetProxyForUrl and the WinHTTP-wide setting give
// it; a direct connection for anything but a named proxy.
proxy_decision from_proxy_info(const WINHTTP_PROXY_INFO& info, const char* source) {
    const std::wstring list = take(info.lpszProxy);
    take(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || list.empty())
        return {std::wstring(), {}, source};
    return {list, first_proxy(utf8_from_wide(list)), source};
}

// One automatic configuration: detection (WPAD by DHCP and DNS) when
// `script` is empty, else the script at that address. A script's server
// that asks for a sign-in is asked again with the user's identity allowed,
// as WinHTTP's guidance has it: the first, plain attempt keeps the script
// in WinHTTP's cache, which one with the sign-in allowed does not.
std::expected<proxy_decision, DWORD> ask_automatic(HINTERNET session, const std::wstring& url,
                                                   const std::wstring& script) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (script.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    }
    WINHTTP_PROXY_INFO info{};
    BOOL found = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
    if (!found &&
        on_script_failure(::GetLastError()) == script_failure_action::retry_with_sign_in) {
        options.fAutoLogonIfChallenged = TRUE;
        found = ::WinHttpGetProxyForUrl(session, url.c_str(), &options, &info);
    }
    if (!found)
        return std::unexpected(::GetLastError());
    return from_proxy_info(info, script.empty() ? "auto-detection" : "script");
}

proxy_decision from_fixed_proxy(const user_settings& settings, const std::wstring& host,
                                INTERNET_PORT port, bool secure) {
    const auto server = proxy_for_scheme(utf8_from_wide(settings.proxy), secure);
    if (!server || bypasses_proxy(utf8_from_wide(host), port, utf8_from_wide(settings.bypass)))
        return {std::wstring(), {}, "manual"};
    return {wide_from_utf8(*server), *server, "manual"};
}

// The WinHTTP-wide setting, where the user's settings name nothing.
proxy_decision from_machine_setting(const std::wstring& host, INTERNET_PORT port) {
    WINHTTP_PROXY_INFO info{};
    if (!::WinHttpGetDefaultProxyConfiguration(&info))
        return {std::nullopt, {}, "none"};
    const std::wstring bypass = info.lpszProxyBypass ? info.lpszProxyBypass : L"";
    auto decision = from_proxy_info(info, "manual");
    if (decision.name.empty() ||
        bypasses_proxy(utf8_from_wide(host), port, utf8_from_wide(bypass))) {
        return {std::nullopt, {}, "none"};
    }
    return decision;
}

// Why the automatic configuration was not used, for the report, its
// address shown without credentials.
std::string failure_note(const user_settings& settings, bool detect, DWORD error) {
    const std::string what =
        detect ? std::string("automatic detection")
               : "configuration script " + mask_proxy_credentials(utf8_from_wide(settings.script));
    return what + " not used: " + script_failure_text(error);
}

}  // namespace

proxy_decision resolve_system_proxy(HINTERNET session, const std::wstring& url,
                                    const std::wstring& host, INTERNET_PORT port, bool secure) {
    const auto settings = read_user_settings();
    if (!settings)
        return {std::nullopt, {}, "none"};
    // Detection first, then the script: the order in which Windows tries
    // them when both are on. A failure of either (no script found, not
    // fetched, not runnable) goes on to what is left; other errors leave the
    // request to the session's own choice.
    std::string note;
    for (const bool detect : {true, false}) {
        if (detect ? !settings->auto_detect : settings->script.empty())
            continue;
        auto decision = ask_automatic(session, url, detect ? std::wstring() : settings->script);
        if (decision)
            return *decision;
        note += (note.empty() ? "" : "; ") + failure_note(*settings, detect, decision.error());
        if (on_script_failure(decision.error()) == script_failure_action::leave_to_session)
            return {std::nullopt, {}, "none", note};
    }
    auto decision = settings->proxy.empty() ? from_machine_setting(host, port)
                                            : from_fixed_proxy(*settings, host, port, secure);
    decision.note = note;
    return decision;
}

bool apply_proxy(HINTERNET request, const proxy_decision& decision) {
    if (!decision.proxy)
        return true;
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType =
        decision.proxy->empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy =
        decision.proxy->empty() ? nullptr : const_cast<wchar_t*>(decision.proxy->c_str());
    return ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info) != FALSE;
}

proxy_challenge answer_proxy_challenge(HINTERNET request) {
    DWORD offered = 0;
    DWORD first = 0;
    DWORD target = 0;
    proxy_challenge out;
    if (!::WinHttpQueryAuthSchemes(request, &offered, &first, &target) ||
        target != WINHTTP_AUTH_TARGET_PROXY) {
        out.offered = scheme_names(0);
        return out;
    }
    out.offered = scheme_names(offered);
    const auto scheme = proxy_sign_in_scheme(offered);
    if (!scheme) {
        out.scheme = scheme_name(first);
        return out;
    }
    out.scheme = scheme_name(*scheme);
    // No name and no password: the logged-on user's identity (their
    // Kerberos ticket or NTLM hash, never a password the program sees).
    // WinHTTP sends it only where its automatic logon policy allows; at the
    // default, medium level that is only the hosts it counts as the
    // intranet, and a school's proxy need not be one. The low level allows
    // every host: set here on this request only, and only once its proxy
    // asked, so no server of the internet is offered the identity first.
    DWORD level = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    out.answered =
        ::WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &level, sizeof level) &&
        ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, *scheme, nullptr, nullptr,
                                nullptr);
    return out;
}

}  // namespace brenwick::updater::winhttp

namespace brenwick::updater {

std::string describe_system_proxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&config))
        return "unknown: " + os_error_text(static_cast<int>(::GetLastError()));
    // A proxy address or script address may carry a user name and password.
    const auto text = [](wchar_t* value) {
        return mask_proxy_credentials(platform::utf8_from_wide(winhttp::take(value)));
    };
    const std::string script = text(config.lpszAutoConfigUrl);
    const std::string proxy = text(config.lpszProxy);
    const std::string bypass = text(config.lpszProxyBypass);
    std::string out = std::string("automatic detection ") + (config.fAutoDetect ? "on" : "off");
    if (!script.empty())
        out += "; configuration script " + script;
    out += "; proxy " + (proxy.empty() ? std::string("none") : proxy);
    if (!bypass.empty())
        out += "; bypass " + bypass;
    return out;
}

}  // namespace brenwick::updater
