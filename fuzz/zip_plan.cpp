// The update archive's plan: any bytes give a plan or a refusal with a
// text, and every planned entry stays below the target folder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "updater/zip_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    const auto plan = plan_zip(std::span(data, size));
    if (!plan) {
        if (plan.error().empty())
            fuzz::fail("failure without a text", {});
        return 0;
    }
    for (const auto& entry : *plan) {
        const auto& relative = entry.relative;
        if (relative.empty() || relative.has_root_path() || !relative.is_relative())
            fuzz::fail("an entry outside the folder", relative.native());
        for (const auto& part : relative) {
            if (part == ".." || part == ".")
                fuzz::fail("an entry with a dot component", relative.native());
        }
    }
    return 0;
}
