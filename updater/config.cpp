#include "updater/config.h"

#include <array>

namespace brenwick::updater {

std::string_view build_os_name() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

std::string_view build_arch_name() {
#if defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#else
    return "x86_64";
#endif
}

std::string_view user_agent() {
    return "brenwick-updater/" BRENWICK_UPDATER_VERSION;
}

std::string_view effective_installer_kind(std::string_view configured) {
    static constexpr std::array<std::string_view, 6> known{"nsis", "msi",      "deb",
                                                           "rpm",  "appimage", "app"};
    for (std::string_view kind : known) {
        if (configured == kind) {
            return kind;
        }
    }
    return "unknown";
}

}  // namespace brenwick::updater
