// The update check: fetch the manifest from the endpoints in turn, decide
// whether it offers a newer version and choose this machine's installer.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/config.h"
#include "updater/http_client.h"

namespace brenwick::updater {

// What the caller may set for one check; all optional.
struct check_options {
    header_list headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    std::optional<std::string> target;  // platform key replacing the automatic choice
    bool allow_downgrades = false;
};

// Reads the page's options object: `headers` (object or list of [name,
// value] pairs), `timeout` (milliseconds), `proxy`, `target`,
// `allowDowngrades`. Null reads as no options. Fails on wrong types and on
// header names or values that could not be sent as one header line.
std::expected<check_options, std::string> parse_check_options(const nlohmann::json& options);

// A newer version offered by the service, with what its download needs.
struct update_record {
    std::string version;  // offered version, canonical text
    std::string current_version;
    std::optional<std::string> date;  // pub_date in RFC 3339 form
    std::optional<std::string> notes;
    nlohmann::json raw_manifest;
    std::string download_url;
    std::string signature;
    std::string target_key;  // the chosen platform key, empty without `platforms`
    http_options http;       // the check's headers, time limit and proxy
};

// Replaces the endpoint variables in `address`, in their percent-encoded
// form first, then plain: current version (control characters, "+" and
// non-ASCII bytes percent-encoded), target, arch and bundle type.
std::string substitute_endpoint_variables(std::string address, std::string_view current_version,
                                          std::string_view target, std::string_view arch,
                                          std::string_view bundle_type);

// Runs the check against `config.endpoints` (already checked addresses).
// Nothing when no newer version is offered (or an endpoint answered 204).
// Fails with "Updater does not have any endpoints set.", "Could not fetch a
// valid release JSON from the remote", the last endpoint's transport or
// manifest error, or the JSON, address or platform-choice error.
std::expected<std::optional<update_record>, std::string> check_for_update(
    const updater_config& config, const check_options& options);

}  // namespace brenwick::updater
