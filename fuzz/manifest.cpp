// The update manifest: any JSON document is read as a manifest or refused
// with a text, and the installer choice works on whatever was read, for
// automatic platforms and for a platform key taken from the input.
#include "updater/manifest.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    fuzz::pieces parts(fuzz::as_text(data, size), '\n');
    const auto target_key = parts.next();
    const auto body = fuzz::as_text(data, size).substr(target_key.size());
    const auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return 0;
    const auto manifest = interpret_manifest(document);
    if (!manifest) {
        if (manifest.error().empty())
            fuzz::fail("failure without a text", body);
        return 0;
    }
    if (!manifest->platforms && !manifest->everywhere)
        fuzz::fail("a manifest without an installer was accepted", body);
    const platform_target targets[] = {
        {"linux", "x86_64", "unknown"}, {"windows", "x86_64", "nsis"}, {"", "", ""}};
    for (const auto& target : targets) {
        (void)choose_installer(*manifest, std::nullopt, target);
        (void)choose_installer(*manifest, std::string(target_key), target);
    }
    return 0;
}
