#include "updater/config.h"

#include <array>

namespace brenwick::updater {

// Both names are build definitions (updater/CMakeLists.txt), taken from the
// system and processor the build targets.
std::string_view build_os_name() {
    return BRENWICK_UPDATER_OS;
}

std::string_view build_arch_name() {
    return BRENWICK_UPDATER_ARCH;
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
