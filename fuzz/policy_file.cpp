// The administrator's policy file: any text gives entries, never a failure,
// and each entry either has a value or says why it is ignored, so what the
// report and the update check read of it is always one of the two.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    const auto text = fuzz::as_text(data, size);
    const auto set = platform::policies_from_json(text, "/etc/brenwick/policies.json");
    for (const auto& entry : set.entries) {
        if (entry.place != "file" || entry.source != "/etc/brenwick/policies.json")
            fuzz::fail("an entry from elsewhere", text, entry.source);
        if (entry.value.has_value() == !entry.ignored_why.empty())
            fuzz::fail("an entry both in force and ignored, or neither", text, entry.name);
        if (entry.value && entry.name != platform::k_disable_updates)
            fuzz::fail("an unknown policy with a value", text, entry.name);
    }
    const auto* deciding = platform::deciding_entry(set, platform::k_disable_updates);
    if (platform::policy_on(set, platform::k_disable_updates) != (deciding && *deciding->value))
        fuzz::fail("the policy's state differs from its deciding entry", text);
    return 0;
}
