#include "host/scheme_registration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "common/text.h"

namespace brenwick {
namespace {

constexpr std::string_view k_default_group = "[Default Applications]";
constexpr std::size_t k_max_path = 260;  // Windows MAX_PATH, the terminating NUL included

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Length in UTF-16 code units, which is what MAX_PATH counts.
std::size_t utf16_length(std::string_view utf8) {
    std::size_t length = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            ++length;
        if (byte >= 0xF0)
            ++length;  // a surrogate pair
    }
    return length;
}

// Device names that the ordinary form maps to devices in any folder.
bool is_reserved_device_name(std::string_view component) {
    auto base = component.substr(0, component.find('.'));
    base = base.substr(0, base.find_last_not_of(' ') + 1);
    static constexpr std::array<std::string_view, 6> k_plain = {"CON", "PRN",    "AUX",
                                                                "NUL", "CONIN$", "CONOUT$"};
    for (const auto name : k_plain) {
        if (equals_ignoring_ascii_case(base, name))
            return true;
    }
    return base.size() == 4 &&
           (equals_ignoring_ascii_case(base.substr(0, 3), "COM") ||
            equals_ignoring_ascii_case(base.substr(0, 3), "LPT")) &&
           std::isdigit(static_cast<unsigned char>(base[3]));
}

// True when `component` means the same with or without the prefix.
bool is_plain_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..")
        return false;
    if (component.back() == '.' || component.back() == ' ')
        return false;
    for (const char c : component) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/|?*").contains(c)) {
            return false;
        }
    }
    return !is_reserved_device_name(component);
}

bool all_plain_components(std::string_view components) {
    while (true) {
        const auto end = components.find('\\');
        if (!is_plain_component(components.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            return true;
        components.remove_prefix(end + 1);
    }
}

std::string key_of(std::string_view line) {
    return std::string(trim(line.substr(0, line.find('='))));
}

// Adds the default lines not yet written at the end of the group in `out`,
// before the blank lines that separate it from the next group.
void add_missing_defaults(std::vector<std::string>& out, const std::vector<std::string>& keys,
                          std::set<std::string>& written, std::string_view desktop_file) {
    auto at = out.end();
    while (at != out.begin() && trim(*(at - 1)).empty()) --at;
    for (const auto& key : keys) {
        if (written.insert(key).second) {
            at = out.insert(at, key + "=" + std::string(desktop_file)) + 1;
        }
    }
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string strip_extended_length_prefix(std::string_view path) {
    constexpr std::string_view k_prefix = R"(\\?\)";
    if (!path.starts_with(k_prefix))
        return std::string(path);
    const auto rest = path.substr(k_prefix.size());
    std::string ordinary;
    std::string_view components;
    if (rest.size() > 4 && equals_ignoring_ascii_case(rest.substr(0, 4), R"(UNC\)")) {
        components = rest.substr(4);
        ordinary = R"(\\)" + std::string(components);
        // \\server\share at the least.
        if (components.find('\\') == std::string_view::npos)
            return std::string(path);
    } else if (rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) &&
               rest[1] == ':' && rest[2] == '\\') {
        ordinary = std::string(rest);
        components = rest.substr(3);
    } else {
        return std::string(path);  // a volume or device path: only the long form means it
    }
    if (utf16_length(ordinary) >= k_max_path)
        return std::string(path);
    if (!components.empty() && !all_plain_components(components))
        return std::string(path);
    return ordinary;
}

std::vector<platform::registry_value> windows_scheme_entries(std::string_view scheme,
                                                             std::string_view identifier,
                                                             std::string_view program_path) {
    const std::string key = "Software\\Classes\\" + std::string(scheme);
    const std::string path(program_path);
    return {
        {key, "", "URL:" + std::string(identifier) + " protocol"},
        {key, "URL Protocol", ""},
        {key + "\\DefaultIcon", "", path + ",0"},
        {key + "\\shell\\open\\command", "", "\"" + path + "\" \"%1\""},
    };
}

std::string desktop_exec_argument(std::string_view argument) {
    constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.find_first_of(k_reserved) != std::string_view::npos;
    std::string quoted = quote ? "\"" : "";
    for (const char c : argument) {
        if (quote && std::string_view("\"`$\\").contains(c))
            quoted += '\\';
        quoted += c == '%' ? "%%" : std::string(1, c);
    }
    if (quote)
        quoted += '"';
    // The string-value escapes are undone before the quoting, so they go on last.
    std::string out;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string desktop_entry_text(const scheme_owner& owner, std::string_view program_path) {
    std::string mime_types;
    for (const auto& scheme : owner.schemes) mime_types += "x-scheme-handler/" + scheme + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           owner.product_name +
           "\n"
           "Exec=" +
           desktop_exec_argument(program_path) +
           " %u\n"
           "MimeType=" +
           mime_types +
           "\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string merge_mimeapps(std::string_view current, std::string_view desktop_file,
                           const std::vector<std::string>& schemes) {
    std::vector<std::string> keys;
    for (const auto& scheme : schemes) keys.push_back("x-scheme-handler/" + scheme);
    std::set<std::string> written;
    std::vector<std::string> out;
    bool in_default = false;
    bool seen_default = false;
    for (auto& line : split_lines(current)) {
        const auto text = trim(line);
        if (text.starts_with('[')) {
            if (in_default)
                add_missing_defaults(out, keys, written, desktop_file);
            in_default = text == k_default_group;
            seen_default = seen_default || in_default;
        } else if (in_default && std::ranges::find(keys, key_of(text)) != keys.end()) {
            // Ours: replaced in place, and repeats of it dropped.
            if (written.insert(key_of(text)).second) {
                out.push_back(key_of(text) + "=" + std::string(desktop_file));
            }
            continue;
        }
        out.push_back(std::move(line));
    }
    if (in_default)
        add_missing_defaults(out, keys, written, desktop_file);
    if (!seen_default) {
        if (!out.empty() && !trim(out.back()).empty())
            out.emplace_back();
        out.emplace_back(k_default_group);
        add_missing_defaults(out, keys, written, desktop_file);
    }
    std::string merged;
    for (const auto& line : out) merged += line + "\n";
    return merged;
}

platform::url_scheme_registration build_scheme_registration(const scheme_owner& owner,
                                                            std::string_view program_path) {
    platform::url_scheme_registration registration;
    for (const auto& scheme : owner.schemes) {
        auto entries = windows_scheme_entries(scheme, owner.identifier, program_path);
        registration.registry.insert(registration.registry.end(), entries.begin(), entries.end());
    }
    registration.desktop_file_name = owner.identifier + ".desktop";
    registration.desktop_entry = desktop_entry_text(owner, program_path);
    registration.update_mimeapps = [file = registration.desktop_file_name,
                                    schemes = owner.schemes](std::string_view current) {
        return merge_mimeapps(current, file, schemes);
    };
    return registration;
}

std::expected<void, std::string> register_url_schemes(const scheme_owner& owner) {
    const auto program = platform::current_program_path();
    if (!program)
        return std::unexpected(program.error());
    return platform::write_url_scheme_registration(
        build_scheme_registration(owner, strip_extended_length_prefix(*program)));
}

}  // namespace brenwick
