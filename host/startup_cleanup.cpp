#include "host/startup_cleanup.h"

#include <fstream>
#include <system_error>

#include "host/log.h"
#include "host/services/image_payload.h"
#include "platform/known_folders.h"
#include "platform/utf8_path.h"
#include "shell/browser_process.h"
#include "shell/shell.h"

namespace brenwick {
namespace {

// "Exists" follows links; an entry whose attributes cannot be read counts as absent.
// A target that is not absolute (its base folder could not be found) would
// be taken against the current folder, which is nobody's cache: left alone.
bool present(const std::filesystem::path& target) {
    std::error_code ec;
    return target.is_absolute() && std::filesystem::exists(target, ec) && !ec;
}

bool remove_if_present(const std::filesystem::path& target) {
    if (!present(target))
        return false;
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    return true;
}

}  // namespace

webview_profile default_webview_profile(const std::string& identifier) {
    return {platform::user_data_folder() / identifier, platform::user_cache_folder() / identifier};
}

cleanup_targets default_cleanup_targets(const std::string& identifier) {
    // The very folder the print commands use; empty (left alone) when there
    // is no private temporary folder.
    const webview_profile profile = default_webview_profile(identifier);
    return {shell::webview_http_cache(profile.cache), services::print_folder(),
            shell::webview_browser_lock(profile.data), shell::browser_exit_marker(profile.data)};
}

bool earlier_browser_may_hold_profile(const cleanup_targets& targets) {
    if (targets.browser_lock.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::exists(targets.browser_lock, ec)) {
        // The browser process keeps it open sharing reading only: opening it
        // to write (never to truncate it) fails while the process runs; one
        // that has ended left it behind, openable.
        std::ofstream probe(targets.browser_lock, std::ios::out | std::ios::app);
        return !probe.is_open();
    }
    return !std::filesystem::exists(targets.browser_exit_marker, ec);
}

std::filesystem::path webview_cache_aside(const std::filesystem::path& webview_cache) {
    auto aside = webview_cache;
    aside += ".old";
    return aside;
}

cleanup_targets set_webview_cache_aside(cleanup_targets targets) {
    const auto& cache = targets.webview_cache;
    const bool in_use = earlier_browser_may_hold_profile(targets);
    if (!targets.browser_exit_marker.empty()) {
        std::error_code ec;
        std::filesystem::remove(targets.browser_exit_marker, ec);
    }
    if (!present(cache) || in_use) {
        targets.earlier_webview_cache = std::filesystem::path();
        targets.webview_cache_in_use = in_use && present(cache);
        return targets;
    }
    // A rename never replaces a folder that holds something, so what an
    // interrupted run set aside goes first: nobody uses it. The live cache
    // is never removed in place, as the webview may be writing it by the
    // time the cleanup runs; one that cannot be moved waits for a later start.
    const auto aside = webview_cache_aside(cache);
    std::error_code ec;
    std::filesystem::remove_all(aside, ec);
    std::filesystem::rename(cache, aside, ec);
    targets.earlier_webview_cache = ec ? std::filesystem::path() : aside;
    return targets;
}

void run_startup_cleanup(const cleanup_targets& targets) {
    log_line("🧹 캐시 정리 시작...");
    if (targets.webview_cache_in_use) {
        const std::string left =
            "🧹 WebView 캐시는 이전 실행의 브라우저 프로세스가 아직 "
            "쓰고 있을 수 있어 다음 시작 때 정리합니다: ";
        log_line(left + quoted_path(platform::utf8_from_path(targets.webview_cache)));
    } else if (remove_if_present(targets.earlier_webview_cache.value_or(targets.webview_cache))) {
        log_line("🧹 WebView 캐시 삭제: " +
                 quoted_path(platform::utf8_from_path(targets.webview_cache)));
    }
    if (targets.webview_cache.is_absolute()) {
        std::error_code ec;
        std::filesystem::remove_all(webview_cache_aside(targets.webview_cache), ec);
    }
    if (remove_if_present(targets.print_folder)) {
        log_line("🧹 인쇄 임시 폴더 삭제: " +
                 quoted_path(platform::utf8_from_path(targets.print_folder)));
    }
    log_line("🧹 캐시 정리 완료");
}

}  // namespace brenwick
