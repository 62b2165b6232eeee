// Image payloads: any text decodes or fails with the Base64 decoder's text;
// any bytes written as a PNG or JPEG data URL, or as bare Base64, decode back
// to themselves.
#include "host/services/image_payload.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/base64.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::services;
    const auto text = fuzz::as_text(data, size);
    if (const auto decoded = decode_image_payload(text); !decoded) {
        if (!decoded.error().starts_with("Base64 디코딩 실패: "))
            fuzz::fail("failure without the decoder's text", text, decoded.error());
    }
    const auto encoded = encode_base64(data, size);
    for (const char* prefix : {"", "data:image/png;base64,", "data:image/jpeg;base64,"}) {
        const auto payload = prefix + encoded;
        const auto back = decode_image_payload(payload);
        if (!back)
            fuzz::fail("a well-formed payload was refused", payload, back.error());
        if (back->size() != size || !std::equal(back->begin(), back->end(), data))
            fuzz::fail("a well-formed payload decodes to other bytes", payload);
    }
    return 0;
}
