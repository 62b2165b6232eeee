// Image payloads (a PNG or JPEG data URL, or bare Base64) and the fixed
// places under the temporary folder where the host keeps image files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::services {

// Removes every "data:image/png;base64," and then every
// "data:image/jpeg;base64," from the text and decodes the rest as strict
// Base64. Fails with "Base64 디코딩 실패: " + the decoder's text, whose
// offsets count in the text after the removals.
std::expected<std::vector<std::uint8_t>, std::string> decode_image_payload(
    std::string_view payload);

// The cause given when there is no usable temporary folder.
inline constexpr std::string_view k_no_temp_folder = "no private temporary folder is available";

// The user's temporary folder, looked up afresh on each call: on POSIX a
// folder only this user can reach (platform::temp_folder). Empty when there
// is none; the places below are empty then too, and the commands fail.
std::filesystem::path temp_folder();

// The temporary folder joined with "brenwick_print_images", or empty.
std::filesystem::path print_folder();

// The temporary folder joined with "brenwick_clipboard_temp.png", or empty.
std::filesystem::path clipboard_image_path();

// Creates or truncates the file and writes all bytes; does not create
// folders, and on POSIX refuses a link in the file's place rather than
// writing through it. Fails with the OS error as message + " (os error N)".
std::expected<void, std::string> write_image_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);

}  // namespace brenwick::services
