#include "host/services/image_payload.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/base64.h"
#include "common/os_error.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace brenwick::services {
namespace {

// Finds `prefix` (a data-URL prefix, whose one ":" is its fifth byte) at or
// after `from`. Base64 never holds ":", so memchr over the colons finds every
// candidate at library speed, even across a 20 MB payload.
std::size_t find_prefix(std::string_view text, std::string_view prefix, std::size_t from) {
    constexpr std::size_t k_colon = 4;
    std::size_t at = from + k_colon;
    while (at < text.size()) {
        const void* hit = std::memchr(text.data() + at, ':', text.size() - at);
        if (hit == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (text.substr(at - k_colon).starts_with(prefix)) {
            return at - k_colon;
        }
        ++at;
    }
    return std::string_view::npos;
}

// `text` with every non-overlapping occurrence of `prefix` removed, left to
// right. The usual payload, with one prefix at its start, is not copied:
// the view then points into `text`; otherwise it points into `storage`.
std::string_view remove_all(std::string_view text, std::string_view prefix, std::string& storage) {
    std::size_t found = find_prefix(text, prefix, 0);
    if (found == std::string_view::npos) {
        return text;
    }
    std::size_t next = find_prefix(text, prefix, found + prefix.size());
    if (found == 0 && next == std::string_view::npos) {
        return text.substr(prefix.size());
    }
    storage.reserve(text.size() - prefix.size());
    storage.append(text.substr(0, found));
    while (found != std::string_view::npos) {
        const std::size_t start = found + prefix.size();
        storage.append(text.substr(start, std::min(next, text.size()) - start));
        found = next;
        next = found == std::string_view::npos ? found
                                               : find_prefix(text, prefix, found + prefix.size());
    }
    return storage;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_image_payload(
    std::string_view payload) {
    std::string png_storage;
    const std::string_view png_removed = remove_all(payload, "data:image/png;base64,", png_storage);
    std::string jpeg_storage;
    const std::string_view text = remove_all(png_removed, "data:image/jpeg;base64,", jpeg_storage);
    auto decoded = decode_base64(text);
    if (!decoded) {
        return std::unexpected("Base64 디코딩 실패: " + decoded.error());
    }
    return decoded;
}

std::filesystem::path temp_folder() {
    return platform::temp_folder();
}

// An empty temporary folder must not turn the names into paths relative to
// the current folder.
std::filesystem::path print_folder() {
    const auto folder = temp_folder();
    return folder.empty() ? folder : folder / "brenwick_print_images";
}

std::filesystem::path clipboard_image_path() {
    const auto folder = temp_folder();
    return folder.empty() ? folder : folder / "brenwick_clipboard_temp.png";
}

std::expected<void, std::string> write_image_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    return platform::write_file(path, bytes);
}

}  // namespace brenwick::services
