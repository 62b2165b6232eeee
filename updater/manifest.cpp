#include "updater/manifest.h"

#include "common/url.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

// A text member: absent or null gives nothing; another type is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json& doc,
                                                                     std::string_view name) {
    const auto it = doc.find(name);
    if (it == doc.end() || it->is_null()) {
        return std::optional<std::string>{};
    }
    if (!it->is_string()) {
        return std::unexpected("`" + std::string(name) + "` in the update manifest must be a text");
    }
    return std::optional<std::string>{it->get<std::string>()};
}

std::expected<std::string, std::string> checked_address(const std::string& address) {
    auto parsed = parse_url(address);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return parsed->href;
}

std::expected<semver, std::string> read_version(const json& doc) {
    auto text = optional_text(doc, "version");
    if (text && !*text) {
        text = optional_text(doc, "name");
    }
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!*text) {
        return std::unexpected(std::string("the update manifest has no `version`"));
    }
    std::string_view version = **text;
    while (version.starts_with('v')) {
        version.remove_prefix(1);
    }
    return parse_semver(version);
}

std::expected<installer_entry, std::string> read_platform(const std::string& key,
                                                          const json& value) {
    const auto invalid = "the update manifest's platform `" + key +
                         "` must be an object with `url` and `signature` texts";
    if (!value.is_object()) {
        return std::unexpected(invalid);
    }
    auto url = optional_text(value, "url");
    auto signature = optional_text(value, "signature");
    if (!url || !signature || !*url || !*signature) {
        return std::unexpected(invalid);
    }
    auto address = checked_address(**url);
    if (!address) {
        return std::unexpected(address.error());
    }
    return installer_entry{std::move(*address), std::move(**signature)};
}

std::expected<std::map<std::string, installer_entry>, std::string> read_platforms(
    const json& platforms) {
    if (!platforms.is_object()) {
        return std::unexpected(std::string("`platforms` in the update manifest must be an object"));
    }
    std::map<std::string, installer_entry> out;
    for (const auto& [key, value] : platforms.items()) {
        auto entry = read_platform(key, value);
        if (!entry) {
            return std::unexpected(entry.error());
        }
        out.emplace(key, std::move(*entry));
    }
    return out;
}

std::expected<installer_entry, std::string> read_everywhere(const json& doc) {
    auto url = optional_text(doc, "url");
    if (!url) {
        return std::unexpected(url.error());
    }
    if (!*url) {
        return std::unexpected(std::string("the `url` field was not set on the updater response"));
    }
    auto signature = optional_text(doc, "signature");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    if (!*signature) {
        return std::unexpected(
            std::string("the `signature` field was not set on the updater response"));
    }
    auto address = checked_address(**url);
    if (!address) {
        return std::unexpected(address.error());
    }
    return installer_entry{std::move(*address), std::move(**signature)};
}

}  // namespace

std::expected<release_manifest, std::string> interpret_manifest(const json& document) {
    if (!document.is_object()) {
        return std::unexpected(std::string("the update manifest must be a JSON object"));
    }
    release_manifest m;
    m.raw = document;
    auto version = read_version(document);
    if (!version) {
        return std::unexpected(version.error());
    }
    m.version = std::move(*version);
    auto notes = optional_text(document, "notes");
    auto date = optional_text(document, "pub_date");
    if (!notes || !date) {
        return std::unexpected(!notes ? notes.error() : date.error());
    }
    m.notes = std::move(*notes);
    if (*date) {
        auto parsed = parse_rfc3339(**date);
        if (!parsed) {
            return std::unexpected("invalid value for `pub_date`: " + parsed.error());
        }
        m.pub_date = std::move(*parsed);
    }
    // With `platforms` present, `url` and `signature` are not looked at.
    if (const auto it = document.find("platforms"); it != document.end() && !it->is_null()) {
        auto platforms = read_platforms(*it);
        if (!platforms) {
            return std::unexpected(platforms.error());
        }
        m.platforms = std::move(*platforms);
        return m;
    }
    auto everywhere = read_everywhere(document);
    if (!everywhere) {
        return std::unexpected(everywhere.error());
    }
    m.everywhere = std::move(*everywhere);
    return m;
}

std::expected<chosen_installer, std::string> choose_installer(
    const release_manifest& manifest, const std::optional<std::string>& target_key,
    const platform_target& platform) {
    if (!manifest.platforms) {
        return chosen_installer{"", *manifest.everywhere};
    }
    const auto& platforms = *manifest.platforms;
    if (target_key) {
        if (const auto it = platforms.find(*target_key); it != platforms.end()) {
            return chosen_installer{it->first, it->second};
        }
        return std::unexpected("the platform `" + *target_key +
                               "` was not found in the update manifest's `platforms` object");
    }
    const std::string base = platform.os_name + "-" + platform.arch;
    std::vector<std::string> tried;
    if (platform.installer_kind != "unknown") {
        tried.push_back(base + "-" + platform.installer_kind);
    }
    tried.push_back(base);
    for (const auto& key : tried) {
        if (const auto it = platforms.find(key); it != platforms.end()) {
            return chosen_installer{it->first, it->second};
        }
    }
    std::string list;
    for (const auto& key : tried) {
        list += (list.empty() ? "\"" : ", \"") + key + "\"";
    }
    return std::unexpected("none of the fallback platforms [" + list +
                           "] was found in the update manifest's `platforms` object");
}

}  // namespace brenwick::updater
