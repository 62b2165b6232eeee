#include "host/services/image_payload.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/base64.h"
#include "common/os_error.h"
#include "platform/known_folders.h"

namespace brenwick::services {
namespace {

// Removes every non-overlapping occurrence of `needle`, left to right.
// Returns false (and leaves `out` alone) when there is none, so the usual
// payload is copied at most once.
bool remove_all(std::string_view text, std::string_view needle, std::string& out) {
    std::size_t found = text.find(needle);
    if (found == std::string_view::npos) {
        return false;
    }
    std::string result;
    result.reserve(text.size() - needle.size());
    std::size_t start = 0;
    while (found != std::string_view::npos) {
        result.append(text.substr(start, found - start));
        start = found + needle.size();
        found = text.find(needle, start);
    }
    result.append(text.substr(start));
    out = std::move(result);
    return true;
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_image_payload(
    std::string_view payload) {
    std::string png_removed;
    std::string_view text = payload;
    if (remove_all(text, "data:image/png;base64,", png_removed)) {
        text = png_removed;
    }
    std::string jpeg_removed;
    if (remove_all(text, "data:image/jpeg;base64,", jpeg_removed)) {
        text = jpeg_removed;
    }
    auto decoded = decode_base64(text);
    if (!decoded) {
        return std::unexpected("Base64 디코딩 실패: " + decoded.error());
    }
    return decoded;
}

std::filesystem::path temp_folder() {
    return platform::temp_folder();
}

std::filesystem::path print_folder() {
    return temp_folder() / "brenwick_print_images";
}

std::filesystem::path clipboard_image_path() {
    return temp_folder() / "brenwick_clipboard_temp.png";
}

std::expected<void, std::string> write_image_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    errno = 0;
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return std::unexpected(last_os_error_text());
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return std::unexpected(last_os_error_text());
    }
    // The close flushes; a full disk shows up here.
    if (std::fclose(file.release()) != 0) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

}  // namespace brenwick::services
