#include "host/update_refusal.h"

#include "host/log.h"

namespace brenwick {
namespace {

std::optional<std::string> policy_refusal(const platform::policy_set& policies) {
    const auto* entry = platform::deciding_entry(policies, platform::k_disable_updates);
    if (!entry || !*entry->value)
        return std::nullopt;
    return std::string(k_updates_off_by_policy) + ": " + entry->source;
}

}  // namespace

bool update_offered_for(const platform::installation_facts& facts) {
    if (!facts.per_machine)
        return true;
    return facts.folder_writable.value_or(true) || facts.can_elevate.value_or(true);
}

std::optional<std::string> update_refusal(const platform::policy_set& policies,
                                          const platform::installation_facts& facts) {
    if (auto refused = policy_refusal(policies))
        return refused;
    if (!update_offered_for(facts))
        return std::string(k_updated_by_administrator);
    return std::nullopt;
}

std::string policy_entry_text(const platform::policy_entry& entry) {
    const std::string name = entry.name.empty() ? std::string("(all)") : entry.name;
    if (entry.value)
        return name + " = " + (*entry.value ? "1" : "0") + " (" + entry.source + ")";
    return name + " ignored: " + entry.ignored_why + " (" + entry.source + ")";
}

std::vector<std::string> ignored_policy_lines(const platform::policy_set& policies) {
    std::vector<std::string> lines;
    for (const auto& entry : policies.entries) {
        if (!entry.value)
            lines.push_back("정책 무시됨: " + policy_entry_text(entry));
    }
    return lines;
}

std::function<std::optional<std::string>()> make_update_refusal(platform::policy_places places) {
    return [places = std::move(places)]() -> std::optional<std::string> {
        const auto policies = platform::read_policies(places);
        for (const auto& line : ignored_policy_lines(policies)) log_line(line);
        // Only a policy that does not refuse needs the installation looked
        // at, which on Windows creates a file.
        if (auto refused = policy_refusal(policies))
            return refused;
        return update_refusal(policies, platform::read_installation_facts());
    };
}

}  // namespace brenwick
