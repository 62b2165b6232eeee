// The mark goes into the file's alternate data stream, which only NTFS (and
// ReFS) keep: elsewhere CreateFileW fails and the file stays unmarked, as a
// browser's download does there.
#include "platform/zone_mark.h"

#include <cstdint>
#include <span>

#include "platform/files.h"

namespace brenwick::platform {

std::expected<void, std::string> mark_from_internet(const std::filesystem::path& file,
                                                    std::string_view host_address) {
    const std::string text = internet_zone_text(host_address);
    // The stream is written as a file of its own: replaced whole, its close
    // checked.
    return write_file(zone_identifier_stream(file),
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace brenwick::platform
