#include "common/url_record.h"

namespace brenwick::url_detail {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool is_special(std::string_view scheme) {
    return scheme == "file" || default_port(scheme).has_value();
}

std::string serialize_path(const url_record& record) {
    if (record.opaque_path) {
        return *record.opaque_path;
    }
    std::string out;
    for (const auto& segment : record.path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string serialize(const url_record& record) {
    std::string out = record.scheme + ":";
    if (record.host) {
        out += "//";
        if (!record.username.empty() || !record.password.empty()) {
            out += record.username;
            if (!record.password.empty()) {
                out += ":" + record.password;
            }
            out += "@";
        }
        out += *record.host;
        if (record.port) {
            out += ":" + std::to_string(*record.port);
        }
    } else if (!record.opaque_path && record.path.size() > 1 && record.path[0].empty()) {
        // Keeps "//" at the start of the path from reading as an authority.
        out += "/.";
    }
    out += serialize_path(record);
    if (record.query) {
        out += "?" + *record.query;
    }
    if (record.fragment) {
        out += "#" + *record.fragment;
    }
    return out;
}

}  // namespace brenwick::url_detail
