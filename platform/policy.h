// The policies an administrator sets for the program (Group Policy on
// Windows, a file on Linux). Only a policy changes what the program does
// beyond its compiled-in configuration; without one nothing changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::platform {

// The one policy there is: 1 (true) turns the update check off.
inline constexpr std::string_view k_disable_updates = "DisableUpdates";

// Where the policies are read. Each backend uses its own member.
struct policy_places {
    // Windows: this key under HKEY_LOCAL_MACHINE, then under HKEY_CURRENT_USER.
    std::string registry_key = "SOFTWARE\\Policies\\Velmora\\Brenwick";
    // Linux: a JSON object of policy names and values.
    std::filesystem::path file = "/etc/brenwick/policies.json";
};

// What one place says of one policy.
struct policy_entry {
    // The policy's name; empty when the whole place could not be read (a
    // file that is not JSON), so none of its policies is known.
    std::string name;
    std::string place;   // short: "HKLM", "HKCU" or "file"
    std::string source;  // in full: the key with its root, or the file's path
    // The value when its form is right (a DWORD 0 or 1, a JSON true or
    // false); empty when the entry is ignored, and then `ignored_why` says why.
    std::optional<bool> value;
    std::string ignored_why;
};

// Every entry found, in precedence order: for each name the first entry
// with a value decides; the others are reported, never applied.
struct policy_set {
    std::vector<policy_entry> entries;
};

// The entry that decides policy `name`, or null when none has a value.
const policy_entry* deciding_entry(const policy_set& set, std::string_view name);

// Whether the deciding entry of `name` is true (false without one).
bool policy_on(const policy_set& set, std::string_view name);

// The entries of a policy file's text, each with place "file" and source
// `source`: every member of the object, a known name with a boolean value
// or ignored (the wrong type, an unknown name); text that is not a JSON
// object gives one nameless ignored entry.
policy_set policies_from_json(std::string_view text, const std::string& source);

// Reads the policies afresh from `places` (an administrator may change them
// while the program runs). Windows: the machine's key first, so its value
// wins; a value of the wrong type is ignored and the user's then decides.
// Linux: the file, absent meaning no policy; a file that cannot be read is
// one nameless ignored entry. Never fails: what cannot be read is reported.
policy_set read_policies(const policy_places& places = {});

}  // namespace brenwick::platform
