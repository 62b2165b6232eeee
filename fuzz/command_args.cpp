// A host command's text arguments read from random JSON: the reading
// succeeds exactly for an object member that is a text, gives that text,
// and otherwise fails with a text naming the command and the key.
#include "host/services/command_args.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::services;
    const auto text = fuzz::as_text(data, size);
    const auto args = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded())
        return 0;
    std::vector<std::string> keys{"path", "text", ""};
    if (args.is_object()) {
        for (const auto& item : args.items()) keys.push_back(item.key());
    }
    for (const auto& key : keys) {
        const auto read = read_text_arg(args, "save_image", key);
        const bool usable = args.is_object() && args.contains(key) && args[key].is_string();
        if (usable != read.has_value())
            fuzz::fail(usable ? "a text argument was refused" : "a non-text was read", text, key);
        if (read && *read != args[key].get<std::string>())
            fuzz::fail("read another text than given", text, *read);
        if (!read && (!read.error().contains("save_image") || !read.error().contains(key)))
            fuzz::fail("failure does not name command and key", read.error(), key);
    }
    if (args.is_object()) {
        for (const auto& item : args.items()) {
            if (!item.value().is_string() && not_a_string_text(item.value()).empty())
                fuzz::fail("no description of a non-text", item.key());
        }
    } else if (!args.is_string() && not_a_string_text(args).empty()) {
        fuzz::fail("no description of a non-text", text);
    }
    return 0;
}
