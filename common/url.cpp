#include "common/url.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "common/text.h"
#include "common/url_host.h"
#include "common/url_record.h"

namespace brenwick {
namespace {

using url_detail::append_encoded;
using url_detail::default_port;
using url_detail::encode_set;
using url_detail::is_special;
using url_detail::url_record;

// The basic URL parser's states that an absolute URL can pass through; the
// relative states need a base URL, which this parser never has.
enum class state {
    scheme_start,
    scheme,
    no_scheme,
    special_authority_slashes,
    special_authority_ignore_slashes,
    path_or_authority,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr int k_eof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char to_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

bool is_single_dot(std::string_view s) {
    return s == "." || ascii_lowercase(s) == "%2e";
}

bool is_double_dot(std::string_view s) {
    const std::string l = ascii_lowercase(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Leading and trailing C0 controls and spaces go, and so do every tab and
// line break inside.
std::string preprocess(std::string_view input) {
    std::size_t begin = 0;
    std::size_t end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') {
            out.push_back(input[i]);
        }
    }
    return out;
}

class parser {
public:
    explicit parser(std::string input) : m_input(std::move(input)) {}

    std::expected<url_record, std::string> run();

private:
    using step_result = std::expected<void, std::string>;

    int at(std::size_t i) const {
        return i < m_input.size() ? static_cast<unsigned char>(m_input[i]) : k_eof;
    }
    std::string_view remaining() const {
        return m_pointer + 1 <= m_input.size() ? std::string_view(m_input).substr(m_pointer + 1)
                                               : std::string_view();
    }
    bool special() const { return is_special(m_url.scheme); }
    // Steps back one code point; the loop's increment brings it back.
    void back() { --m_pointer; }

    step_result step(int c);
    step_result scheme_step(int c);
    step_result authority_step(int c);
    step_result host_step(int c);
    step_result port_step(int c);
    step_result file_host_step(int c);
    step_result path_start_step(int c);
    step_result path_step(int c);
    step_result opaque_path_step(int c);
    void shorten_path();

    std::string m_input;
    std::size_t m_pointer = 0;
    state m_state = state::scheme_start;
    std::string m_buffer;
    url_record m_url;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
};

std::expected<url_record, std::string> parser::run() {
    // The pointer wraps below zero on "start over"; the increment restores it.
    for (m_pointer = 0;; ++m_pointer) {
        const int c = at(m_pointer);
        if (auto result = step(c); !result) {
            return std::unexpected(result.error());
        }
        if (m_pointer != static_cast<std::size_t>(-1) && m_pointer >= m_input.size()) {
            break;
        }
    }
    return m_url;
}

parser::step_result parser::step(int c) {
    switch (m_state) {
        case state::scheme_start:
            if (is_alpha(c)) {
                m_buffer.push_back(to_lower(c));
                m_state = state::scheme;
            } else {
                m_state = state::no_scheme;
                back();
            }
            return {};
        case state::scheme:
            return scheme_step(c);
        case state::no_scheme:
            return std::unexpected(std::string("relative URL without a base"));
        case state::special_authority_slashes:
            m_state = state::special_authority_ignore_slashes;
            if (c == '/' && remaining().starts_with('/')) {
                ++m_pointer;
            } else {
                back();
            }
            return {};
        case state::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                m_state = state::authority;
                back();
            }
            return {};
        case state::path_or_authority:
            if (c == '/') {
                m_state = state::authority;
            } else {
                m_state = state::path;
                back();
            }
            return {};
        case state::authority:
            return authority_step(c);
        case state::host:
            return host_step(c);
        case state::port:
            return port_step(c);
        case state::file:
            m_url.scheme = "file";
            m_url.host = "";
            m_state = (c == '/' || c == '\\') ? state::file_slash : state::path;
            if (m_state == state::path) {
                back();
            }
            return {};
        case state::file_slash:
            if (c == '/' || c == '\\') {
                m_state = state::file_host;
            } else {
                m_state = state::path;
                back();
            }
            return {};
        case state::file_host:
            return file_host_step(c);
        case state::path_start:
            return path_start_step(c);
        case state::path:
            return path_step(c);
        case state::opaque_path:
            return opaque_path_step(c);
        case state::query:
            if (c == '#') {
                m_url.fragment = "";
                m_state = state::fragment;
            } else if (c != k_eof) {
                append_encoded(*m_url.query, static_cast<unsigned char>(c),
                               special() ? encode_set::special_query : encode_set::query);
            }
            return {};
        case state::fragment:
            if (c != k_eof) {
                append_encoded(*m_url.fragment, static_cast<unsigned char>(c),
                               encode_set::fragment);
            }
            return {};
    }
    return {};
}

parser::step_result parser::scheme_step(int c) {
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        m_buffer.push_back(to_lower(c));
        return {};
    }
    if (c != ':') {
        // Not a scheme after all: start over without one.
        m_buffer.clear();
        m_state = state::no_scheme;
        m_pointer = static_cast<std::size_t>(-1);
        return {};
    }
    m_url.scheme = std::move(m_buffer);
    m_buffer.clear();
    if (m_url.scheme == "file") {
        m_state = state::file;
    } else if (special()) {
        m_state = state::special_authority_slashes;
    } else if (remaining().starts_with('/')) {
        m_state = state::path_or_authority;
        ++m_pointer;
    } else {
        m_url.opaque_path = "";
        m_state = state::opaque_path;
    }
    return {};
}

parser::step_result parser::authority_step(int c) {
    if (c == '@') {
        if (m_at_sign_seen) {
            m_buffer.insert(0, "%40");
        }
        m_at_sign_seen = true;
        for (const char b : m_buffer) {
            if (b == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            append_encoded(m_password_token_seen ? m_url.password : m_url.username,
                           static_cast<unsigned char>(b), encode_set::userinfo);
        }
        m_buffer.clear();
    } else if (c == k_eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (m_at_sign_seen && m_buffer.empty()) {
            return std::unexpected(std::string("empty host"));
        }
        m_pointer -= m_buffer.size() + 1;
        m_buffer.clear();
        m_state = state::host;
    } else {
        m_buffer.push_back(static_cast<char>(c));
    }
    return {};
}

parser::step_result parser::host_step(int c) {
    const bool ends_host =
        c == k_eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    if (c == ':' && !m_inside_brackets) {
        if (m_buffer.empty()) {
            return std::unexpected(std::string("empty host"));
        }
        m_state = state::port;
    } else if (ends_host) {
        back();
        if (special() && m_buffer.empty()) {
            return std::unexpected(std::string("empty host"));
        }
        m_state = state::path_start;
    } else {
        m_inside_brackets = c == '[' ? true : c == ']' ? false : m_inside_brackets;
        m_buffer.push_back(static_cast<char>(c));
        return {};
    }
    auto host = url_detail::parse_host(m_buffer, !special());
    if (!host) {
        return std::unexpected(host.error());
    }
    m_url.host = std::move(*host);
    m_buffer.clear();
    return {};
}

parser::step_result parser::port_step(int c) {
    if (is_digit(c)) {
        m_buffer.push_back(static_cast<char>(c));
        return {};
    }
    if (c != k_eof && c != '/' && c != '?' && c != '#' && !(special() && c == '\\')) {
        return std::unexpected(std::string("invalid port number"));
    }
    if (!m_buffer.empty()) {
        std::uint32_t port = 0;
        for (const char d : m_buffer) {
            port = port * 10 + static_cast<std::uint32_t>(d - '0');
            if (port > 65535) {
                return std::unexpected(std::string("invalid port number"));
            }
        }
        const auto narrow = static_cast<std::uint16_t>(port);
        m_url.port = default_port(m_url.scheme) == narrow ? std::nullopt : std::optional(narrow);
        m_buffer.clear();
    }
    m_state = state::path_start;
    back();
    return {};
}

parser::step_result parser::file_host_step(int c) {
    if (c != k_eof && c != '/' && c != '\\' && c != '?' && c != '#') {
        m_buffer.push_back(static_cast<char>(c));
        return {};
    }
    back();
    if (is_windows_drive_letter(m_buffer)) {
        // The drive letter stays in the buffer and becomes the first segment.
        m_state = state::path;
        return {};
    }
    if (m_buffer.empty()) {
        m_url.host = "";
    } else {
        auto host = url_detail::parse_host(m_buffer, false);
        if (!host) {
            return std::unexpected(host.error());
        }
        m_url.host = *host == "localhost" ? "" : std::move(*host);
        m_buffer.clear();
    }
    m_state = state::path_start;
    return {};
}

parser::step_result parser::path_start_step(int c) {
    if (special()) {
        m_state = state::path;
        if (c != '/' && c != '\\') {
            back();
        }
    } else if (c == '?') {
        m_url.query = "";
        m_state = state::query;
    } else if (c == '#') {
        m_url.fragment = "";
        m_state = state::fragment;
    } else if (c != k_eof) {
        m_state = state::path;
        if (c != '/') {
            back();
        }
    }
    return {};
}

void parser::shorten_path() {
    if (m_url.scheme == "file" && m_url.path.size() == 1 &&
        is_windows_drive_letter(m_url.path[0], true)) {
        return;
    }
    if (!m_url.path.empty()) {
        m_url.path.pop_back();
    }
}

parser::step_result parser::path_step(int c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (c != k_eof && !slash && c != '?' && c != '#') {
        append_encoded(m_buffer, static_cast<unsigned char>(c), encode_set::path);
        return {};
    }
    if (is_double_dot(m_buffer)) {
        shorten_path();
        if (!slash) {
            m_url.path.emplace_back();
        }
    } else if (is_single_dot(m_buffer)) {
        if (!slash) {
            m_url.path.emplace_back();
        }
    } else {
        if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer)) {
            m_buffer[1] = ':';
        }
        m_url.path.push_back(m_buffer);
    }
    m_buffer.clear();
    if (c == '?') {
        m_url.query = "";
        m_state = state::query;
    } else if (c == '#') {
        m_url.fragment = "";
        m_state = state::fragment;
    }
    return {};
}

parser::step_result parser::opaque_path_step(int c) {
    if (c == '?' || c == '#' || c == k_eof) {
        // Spaces at the end of an opaque path are dropped, whatever follows.
        auto& path = *m_url.opaque_path;
        path.erase(path.find_last_not_of(' ') + 1);
    }
    if (c == '?') {
        m_url.query = "";
        m_state = state::query;
    } else if (c == '#') {
        m_url.fragment = "";
        m_state = state::fragment;
    } else if (c != k_eof) {
        append_encoded(*m_url.opaque_path, static_cast<unsigned char>(c), encode_set::c0_control);
    }
    return {};
}

}  // namespace

std::string percent_decode(std::string_view component) {
    return url_detail::percent_decode(component);
}

std::expected<url, std::string> parse_url(std::string_view input) {
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(std::string("URLs more than 4 GB are not supported"));
    }
    auto record = parser(preprocess(input)).run();
    if (!record) {
        return std::unexpected(record.error());
    }
    url result;
    result.href = url_detail::serialize(*record);
    result.path = url_detail::serialize_path(*record);
    result.scheme = std::move(record->scheme);
    result.username = std::move(record->username);
    result.password = std::move(record->password);
    result.host = std::move(record->host);
    result.port = record->port;
    result.query = std::move(record->query);
    result.fragment = std::move(record->fragment);
    return result;
}

}  // namespace brenwick
