// Strict Base64: any text either fails or decodes to bytes whose encoding is
// the text again (the strict rules admit one spelling per byte string); any
// bytes encode to a text that decodes back to them.
#include "common/base64.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    const auto text = fuzz::as_text(data, size);
    if (const auto decoded = decode_base64(text)) {
        const auto again = encode_base64(decoded->data(), decoded->size());
        if (again != text)
            fuzz::fail("decoded text does not encode back to itself", text, again);
    } else if (decoded.error().empty()) {
        fuzz::fail("failure without a text", text);
    }
    const auto encoded = encode_base64(data, size);
    const auto back = decode_base64(encoded);
    if (!back)
        fuzz::fail("own encoding refused", encoded, back.error());
    if (back->size() != size || !std::equal(back->begin(), back->end(), data))
        fuzz::fail("own encoding decodes to other bytes", encoded);
    return 0;
}
