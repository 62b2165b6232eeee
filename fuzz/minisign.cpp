// minisign verification. The input is "public-key file \0 signature file \0
// data"; the two files are handed over as Base64 (as the manifest carries
// them) and, a second time, as given. Whatever verifies must stop verifying
// once the data changes.
#include "updater/minisign.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/base64.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string base64_of(std::string_view text) {
    return brenwick::encode_base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    fuzz::pieces parts(fuzz::as_text(data, size), '\0');
    const auto key_text = parts.next();
    const auto signature_text = parts.next();
    const auto signed_text = parts.next();
    const std::vector<std::uint8_t> signed_bytes(signed_text.begin(), signed_text.end());

    const auto key64 = base64_of(key_text);
    const auto signature64 = base64_of(signature_text);
    const auto verified = verify_minisign(signed_bytes, key64, signature64);
    if (verified) {
        auto changed = signed_bytes;
        changed.push_back(0);
        if (verify_minisign(changed, key64, signature64))
            fuzz::fail("a signature verifies two different data", signature_text);
    } else if (verified.error().empty()) {
        fuzz::fail("failure without a text", signature_text);
    }
    (void)verify_minisign(signed_bytes, key_text, signature_text);
    (void)is_valid_utf8(std::span(data, size));
    return 0;
}
