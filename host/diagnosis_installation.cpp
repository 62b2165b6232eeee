#include "host/diagnosis_installation.h"

#include "host/update_refusal.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

std::string yes_no(bool value) {
    return value ? "yes" : "no";
}

// "policy.<place>.<name>" (or "policy.<place>" for a place that could not
// be read): the value and whether it is the one in force, or why ignored.
std::pair<std::string, std::string> policy_line(const platform::policy_set& policies,
                                                const platform::policy_entry& entry) {
    std::string key = "policy." + entry.place;
    if (!entry.name.empty())
        key += "." + entry.name;
    std::string value;
    if (!entry.value) {
        value = "ignored: " + entry.ignored_why;
    } else {
        value = *entry.value ? "1" : "0";
        const auto* deciding = platform::deciding_entry(policies, entry.name);
        if (deciding == &entry)
            value += ", in force";
        else
            value += ", not in force: " + deciding->place + " decides";
    }
    return {key, value + " (" + entry.source + ")"};
}

}  // namespace

report_lines installation_lines(const platform::installation_facts& facts,
                                const platform::policy_set& policies,
                                std::string_view installer_kind) {
    report_lines lines;
    lines.emplace_back("install.scope", facts.per_machine ? "per machine" : "per user");
    lines.emplace_back("install.installer",
                       installer_kind.empty() ? "unknown" : std::string(installer_kind));
    if (!facts.program_folder.empty())
        lines.emplace_back("install.folder", platform::utf8_from_path(facts.program_folder));
    if (facts.folder_writable)
        lines.emplace_back("install.folder_writable", yes_no(*facts.folder_writable));
    if (facts.can_elevate) {
        lines.emplace_back("install.can_elevate",
                           yes_no(*facts.can_elevate) + " (token: " + facts.elevation + ")");
    }
    const auto refusal = update_refusal(policies, facts);
    lines.emplace_back("install.updates", refusal ? "not offered: " + *refusal : "offered");
    if (policies.entries.empty())
        lines.emplace_back("policy", "none");
    for (const auto& entry : policies.entries) lines.push_back(policy_line(policies, entry));
    return lines;
}

report_lines installation_lines(const diagnosis_settings& settings) {
    return installation_lines(platform::read_installation_facts(),
                              platform::read_policies(settings.policy_places),
                              settings.installer_kind);
}

}  // namespace brenwick
