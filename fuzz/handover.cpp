// The hand-over record: any bytes decode to a working folder and arguments
// that are valid UTF-8 without "|" or NUL, and whose record decodes back to
// the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "host/single_instance.h"

namespace {

bool clean(const std::string& piece) {
    return brenwick::is_valid_utf8(piece) && piece.find('|') == std::string::npos &&
           piece.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    const auto text = fuzz::as_text(data, size);
    const auto record = decode_handover(text);
    if (!clean(record.working_folder))
        fuzz::fail("working folder holds a separator or invalid UTF-8", record.working_folder);
    for (const auto& arg : record.args) {
        if (!clean(arg))
            fuzz::fail("argument holds a separator or invalid UTF-8", arg);
    }
    const auto encoded = encode_handover(record.working_folder, record.args);
    if (encoded.empty() || encoded.back() != '\0' || encoded.find('\0') != encoded.size() - 1)
        fuzz::fail("record not ended by exactly one NUL", encoded);
    const auto again = decode_handover(encoded);
    if (again.working_folder != record.working_folder || again.args != record.args)
        fuzz::fail("record decodes to something else", text, encoded);
    return 0;
}
