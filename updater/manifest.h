// The update manifest the service publishes, and the choice of the installer
// for this machine.
#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace brenwick::updater {

// An installer address and the Base64 of its minisign signature file.
struct installer_entry {
    std::string url;
    std::string signature;
};

struct release_manifest {
    semver version;  // leading "v"s removed
    std::optional<std::string> notes;
    std::optional<rfc3339_time> pub_date;
    std::optional<std::map<std::string, installer_entry>> platforms;
    std::optional<installer_entry> everywhere;  // `url` + `signature`, without `platforms`
    nlohmann::json raw;                         // the document as received
};

// Reads `document` as a manifest. Fails with "invalid value for `pub_date`:
// ...", "the `url` field was not set on the updater response", "the
// `signature` field was not set on the updater response", the version or
// address parser's text, or a text naming a member of the wrong type.
std::expected<release_manifest, std::string> interpret_manifest(const nlohmann::json& document);

// Where the platform keys come from: "<os>-<arch>[-<kind>]".
struct platform_target {
    std::string os_name;
    std::string arch;
    std::string installer_kind;  // "unknown" when unset
};

struct chosen_installer {
    std::string key;  // the platform key, or empty without `platforms`
    installer_entry entry;
};

// Takes `url`/`signature` without `platforms`; else exactly `target_key`
// when given; else "<os>-<arch>-<kind>" (kind known) then "<os>-<arch>".
// Fails with texts naming the missing key or the tried fallback keys.
std::expected<chosen_installer, std::string> choose_installer(
    const release_manifest& manifest, const std::optional<std::string>& target_key,
    const platform_target& platform);

}  // namespace brenwick::updater
