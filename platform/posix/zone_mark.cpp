// A Linux desktop keeps no zone for a file: nothing to mark.
#include "platform/zone_mark.h"

namespace brenwick::platform {

std::expected<void, std::string> mark_from_internet(const std::filesystem::path&,
                                                    std::string_view) {
    return {};
}

}  // namespace brenwick::platform
