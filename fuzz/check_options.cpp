// The update check's options object: any JSON value is read or refused with
// a text; what is read holds no header that could break a request line.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "updater/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    using namespace std::string_view_literals;
    const auto text = fuzz::as_text(data, size);
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return 0;
    const auto options = parse_check_options(document);
    if (!options) {
        if (options.error().empty())
            fuzz::fail("failure without a text", text);
        return 0;
    }
    for (const auto& [name, value] : options->headers) {
        if (name.empty() || name.find_first_of(":\r\n\0 "sv) != std::string::npos)
            fuzz::fail("accepted a header name that breaks the request", name);
        if (value.find_first_of("\r\n\0"sv) != std::string::npos)
            fuzz::fail("accepted a header value that breaks the request", value);
    }
    return 0;
}
