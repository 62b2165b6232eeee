// The URL record of the WHATWG URL parser and its serialisation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::url_detail {

// The URL record while parsing; the path is a list unless it is opaque.
struct url_record {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The default port of a special scheme; none for other schemes and "file".
std::optional<std::uint16_t> default_port(std::string_view scheme);

// True for the special schemes: ftp, file, http, https, ws, wss.
bool is_special(std::string_view scheme);

// The path as it is written in the URL: the opaque path, or "/" before each
// segment.
std::string serialize_path(const url_record& record);

// The URL serializer (with the fragment).
std::string serialize(const url_record& record);

}  // namespace brenwick::url_detail
