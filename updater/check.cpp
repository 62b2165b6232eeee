#include "updater/check.h"

#include <cstdio>

#include "common/url.h"
#include "updater/manifest.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

std::string percent_encode_version(std::string_view version) {
    std::string out;
    for (const char ch : version) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7F || ch == '+') {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
            out += buffer;
        } else {
            out += ch;
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

http_options request_options(const updater_config& config, const check_options& options) {
    http_options http{options.headers, options.timeout, options.proxy, config.extra_ca_file,
                      config.idle_limit};
    if (!has_header(http.headers, "Accept")) {
        http.headers.emplace_back("Accept", "application/json");
    }
    return http;
}

// The outcome of asking one endpoint.
struct endpoint_answer {
    enum class kind { no_update, manifest, skipped, failed, fatal } what = kind::skipped;
    std::optional<release_manifest> manifest;
    std::string error;
};

endpoint_answer ask_endpoint(const std::string& address, const http_options& http,
                             std::uint64_t max_bytes) {
    using kind = endpoint_answer::kind;
    auto parsed = parse_url(address);
    if (!parsed) {
        return {kind::fatal, std::nullopt, parsed.error()};
    }
    std::string body;
    bool too_large = false;
    // Only a success's body is read as a manifest, so only its size counts.
    const auto on_head = [&](const http_head& head) {
        if (head.status >= 200 && head.status <= 299 && head.content_length &&
            *head.content_length > max_bytes) {
            too_large = true;
            return false;
        }
        return true;
    };
    const auto on_piece = [&](std::span<const std::uint8_t> piece) {
        if (piece.size() > max_bytes - body.size()) {
            too_large = true;
            return false;
        }
        body.append(piece.begin(), piece.end());
        return true;
    };
    auto head = http_get(parsed->href, http, on_head, on_piece);
    if (!head) {
        return {kind::failed, std::nullopt, head.error()};
    }
    if (too_large && head->status >= 200 && head->status <= 299) {
        return {kind::failed, std::nullopt,
                "the update manifest is larger than the limit of " + std::to_string(max_bytes) +
                    " bytes"};
    }
    if (head->status == 204) {
        return {kind::no_update, std::nullopt, {}};
    }
    if (head->status < 200 || head->status > 299) {
        return {kind::skipped, std::nullopt, {}};
    }
    json document;
    try {
        document = json::parse(body);
    } catch (const json::parse_error& e) {
        return {kind::fatal, std::nullopt,
                "the update manifest is not valid JSON (near byte " + std::to_string(e.byte) + ")"};
    } catch (const json::exception&) {
        return {kind::fatal, std::nullopt, std::string("the update manifest is not valid JSON")};
    }
    auto manifest = interpret_manifest(document);
    if (!manifest) {
        return {kind::failed, std::nullopt, manifest.error()};
    }
    return {kind::manifest, std::move(*manifest), {}};
}

bool is_offer(const semver& offered, const semver& current, bool allow_downgrades) {
    const auto order = compare_semver(offered, current);
    return allow_downgrades ? order != 0 : order > 0;
}

// Logs why a request went direct although a proxy was looked for (a
// configuration script that could not be fetched or run): outside a
// diagnosis, the only trace of a proxy setting that does not work.
void log_proxy_note(const updater_config& config, const connection_report& report) {
    if (config.log && !report.proxy.note.empty()) {
        config.log("update check went without a proxy: " + report.proxy.note);
    }
}

// Asks the endpoints in order. Nothing when one answered 204; the first
// manifest that could be interpreted; else the last remembered error or
// the text for no manifest at all.
std::expected<std::optional<release_manifest>, std::string> fetch_manifest(
    const updater_config& config, const check_options& options, std::string_view kind) {
    using answer_kind = endpoint_answer::kind;
    const http_options http = request_options(config, options);
    const std::string target = options.target.value_or(config.os_name);
    std::optional<std::string> last_error;
    for (const auto& endpoint : config.endpoints) {
        connection_report report;
        http_options asked = http;
        asked.report = &report;
        auto answer = ask_endpoint(substitute_endpoint_variables(endpoint, config.current_version,
                                                                 target, config.arch, kind),
                                   asked, config.max_manifest_bytes);
        log_proxy_note(config, report);
        switch (answer.what) {
            case answer_kind::no_update:
                return std::optional<release_manifest>{};
            case answer_kind::fatal:
                return std::unexpected(answer.error);
            case answer_kind::failed:
                last_error = std::move(answer.error);
                break;
            case answer_kind::manifest:
                return std::move(answer.manifest);
            case answer_kind::skipped:
                break;
        }
    }
    return std::unexpected(
        last_error.value_or("Could not fetch a valid release JSON from the remote"));
}

update_record make_record(const updater_config& config, const check_options& options,
                          release_manifest manifest, chosen_installer chosen) {
    update_record record;
    record.version = to_string(manifest.version);
    record.current_version = config.current_version;
    if (manifest.pub_date) {
        record.date = format_rfc3339(*manifest.pub_date);
    }
    record.notes = std::move(manifest.notes);
    record.raw_manifest = std::move(manifest.raw);
    record.download_url = std::move(chosen.entry.url);
    record.signature = std::move(chosen.entry.signature);
    record.target_key = std::move(chosen.key);
    // The download sends the caller's headers again, with its own Accept default.
    record.http = {options.headers, options.timeout, options.proxy, config.extra_ca_file,
                   config.idle_limit};
    return record;
}

}  // namespace

std::string substitute_endpoint_variables(std::string address, std::string_view current_version,
                                          std::string_view target, std::string_view arch,
                                          std::string_view bundle_type) {
    const std::string version = percent_encode_version(current_version);
    const std::pair<std::string_view, std::string_view> values[] = {{"current_version", version},
                                                                    {"target", target},
                                                                    {"arch", arch},
                                                                    {"bundle_type", bundle_type}};
    for (const auto& [name, value] : values) {
        replace_all(address, "%7B%7B" + std::string(name) + "%7D%7D", value);
    }
    for (const auto& [name, value] : values) {
        replace_all(address, "{{" + std::string(name) + "}}", value);
    }
    return address;
}

std::expected<std::optional<update_record>, std::string> check_for_update(
    const updater_config& config, const check_options& options) {
    if (config.endpoints.empty()) {
        return std::unexpected(std::string("Updater does not have any endpoints set."));
    }
    auto current = parse_semver(config.current_version);
    if (!current) {
        return std::unexpected(current.error());
    }
    const std::string_view kind = effective_installer_kind(config.installer_kind);
    auto manifest = fetch_manifest(config, options, kind);
    if (!manifest) {
        return std::unexpected(manifest.error());
    }
    if (!*manifest) {
        return std::optional<update_record>{};
    }
    if (!is_offer((*manifest)->version, *current, options.allow_downgrades)) {
        return std::optional<update_record>{};
    }
    auto chosen = choose_installer(**manifest, options.target,
                                   {config.os_name, config.arch, std::string(kind)});
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    return std::optional<update_record>{
        make_record(config, options, std::move(**manifest), std::move(*chosen))};
}

}  // namespace brenwick::updater
