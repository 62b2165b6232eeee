// Random bytes on Windows come from BCryptGenRandom with the system's
// preferred generator (no algorithm handle to open or close). It takes at
// most a ULONG's worth of bytes per call.
#include "platform/random_bytes.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <limits>

#include "common/os_error.h"

namespace brenwick::platform {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        const std::size_t size =
            std::min<std::size_t>(out.size(), std::numeric_limits<ULONG>::max());
        const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(size),
                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            // BCrypt answers with an NTSTATUS; the system names it as the
            // Windows error it stands for.
            return std::unexpected("BCryptGenRandom: " + os_error_text(static_cast<int>(
                                                             ::RtlNtStatusToDosError(status))));
        }
        out = out.subspan(size);
    }
    return {};
}

}  // namespace brenwick::platform
