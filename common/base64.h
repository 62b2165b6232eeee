// Strict standard Base64 (RFC 4648 section 4) with exact error texts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick {

// Decodes `text` under the strict rules: canonical padding required, no
// white space or URL-safe symbols, unused bits of the last symbol zero, the
// empty text decodes to nothing. Fails with the decoder text, for example
// "Invalid byte 10, offset 4.", "Encoded text cannot have a 6-bit
// remainder.", "Invalid last symbol 66, offset 3." or "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// Standard Base64 with padding.
std::string encode_base64(const std::uint8_t* data, std::size_t size);

}  // namespace brenwick
