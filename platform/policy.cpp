#include "platform/policy.h"

#include <array>
#include <nlohmann/json.hpp>

namespace brenwick::platform {
namespace {

using json = nlohmann::json;

// The names a policy file may hold; every one takes a boolean.
constexpr std::array<std::string_view, 1> k_known_policies{k_disable_updates};

bool known_policy(std::string_view name) {
    for (const auto known : k_known_policies) {
        if (known == name)
            return true;
    }
    return false;
}

std::string json_type_name(const json& value) {
    return value.type_name();
}

}  // namespace

const policy_entry* deciding_entry(const policy_set& set, std::string_view name) {
    for (const auto& entry : set.entries) {
        if (entry.name == name && entry.value)
            return &entry;
    }
    return nullptr;
}

bool policy_on(const policy_set& set, std::string_view name) {
    const auto* entry = deciding_entry(set, name);
    return entry && *entry->value;
}

policy_set policies_from_json(std::string_view text, const std::string& source) {
    policy_set set;
    // Without exceptions: a broken file is the administrator's to fix, and
    // the report says what is wrong with it.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        set.entries.push_back({"", "file", source, std::nullopt, "not JSON"});
        return set;
    }
    if (!document.is_object()) {
        set.entries.push_back({"", "file", source, std::nullopt,
                               "a JSON " + json_type_name(document) + ", not an object"});
        return set;
    }
    for (const auto& [name, value] : document.items()) {
        policy_entry entry{name, "file", source, std::nullopt, ""};
        if (!known_policy(name))
            entry.ignored_why = "unknown policy";
        else if (!value.is_boolean())
            entry.ignored_why = "a JSON " + json_type_name(value) + ", not true or false";
        else
            entry.value = value.get<bool>();
        set.entries.push_back(std::move(entry));
    }
    return set;
}

}  // namespace brenwick::platform
