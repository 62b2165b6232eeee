#include <algorithm>

#include "updater/check.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

// RFC 9110 token characters; anything else (CR and LF above all) could
// smuggle a second header line into the request.
bool is_header_name(std::string_view name) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::ranges::all_of(name, [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               extra.find(c) != extra.npos;
    });
}

bool is_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::expected<void, std::string> add_header(header_list& out, const json& name, const json& value) {
    if (!name.is_string() || !value.is_string()) {
        return std::unexpected(
            std::string("`headers` in the check options must map names to texts"));
    }
    const auto& n = name.get_ref<const std::string&>();
    const auto& v = value.get_ref<const std::string&>();
    if (!is_header_name(n)) {
        return std::unexpected("the header name `" + n +
                               "` has characters a header name cannot hold");
    }
    if (!is_header_value(v)) {
        return std::unexpected("the value of header `" + n +
                               "` holds a line break or NUL character");
    }
    out.emplace_back(n, v);
    return {};
}

std::expected<header_list, std::string> read_headers(const json& headers) {
    header_list out;
    if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
            if (auto added = add_header(out, name, value); !added) {
                return std::unexpected(added.error());
            }
        }
        return out;
    }
    if (!headers.is_array()) {
        return std::unexpected(
            std::string("`headers` in the check options must be an object or a list"));
    }
    for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2) {
            return std::unexpected(std::string(
                "each entry of `headers` in the check options must be a [name, value] pair"));
        }
        if (auto added = add_header(out, pair[0], pair[1]); !added) {
            return std::unexpected(added.error());
        }
    }
    return out;
}

std::expected<std::optional<std::string>, std::string> read_text(const json& options,
                                                                 std::string_view name) {
    const auto it = options.find(name);
    if (it == options.end() || it->is_null()) {
        return std::optional<std::string>{};
    }
    if (!it->is_string()) {
        return std::unexpected("`" + std::string(name) + "` in the check options must be a text");
    }
    return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace

std::expected<check_options, std::string> parse_check_options(const json& options) {
    check_options out;
    if (options.is_null()) {
        return out;
    }
    if (!options.is_object()) {
        return std::unexpected(std::string("the check options must be an object"));
    }
    if (const auto it = options.find("headers"); it != options.end() && !it->is_null()) {
        auto headers = read_headers(*it);
        if (!headers) {
            return std::unexpected(headers.error());
        }
        out.headers = std::move(*headers);
    }
    if (const auto it = options.find("timeout"); it != options.end() && !it->is_null()) {
        // Page numbers may arrive as signed or floating values.
        const double ms = it->is_number() ? it->get<double>() : -1.0;
        if (!(ms >= 0.0)) {
            return std::unexpected(std::string(
                "`timeout` in the check options must be a number of milliseconds, 0 or more"));
        }
        // Clamped so the count stays representable for libcurl.
        out.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, 1e12)));
    }
    auto proxy = read_text(options, "proxy");
    auto target = read_text(options, "target");
    if (!proxy || !target) {
        return std::unexpected(!proxy ? proxy.error() : target.error());
    }
    out.proxy = std::move(*proxy);
    out.target = std::move(*target);
    if (const auto it = options.find("allowDowngrades"); it != options.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return std::unexpected(
                std::string("`allowDowngrades` in the check options must be true or false"));
        }
        out.allow_downgrades = it->get<bool>();
    }
    return out;
}

}  // namespace brenwick::updater
