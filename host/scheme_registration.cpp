/*
 * Builds what makes the program the handler of its URL schemes and hands it to the platform layer
 * to write. register_url_schemes finds the program's path, and build_scheme_registration fills one
 * object with both the registry values and the desktop entry, whatever the platform. The mimeapps
 * text depends on what the list holds at the time of writing, so the object carries a callback to
 * merge_mimeapps instead of a finished text.
 */
#include "host/scheme_registration.h"

#include <algorithm>
#include <set>

#include "common/text.h"
#include "common/windows_path.h"

namespace brenwick {
namespace {

constexpr std::string_view k_default_group = "[Default Applications]";

// A carriage return counts as blank, so a group header from a file with CRLF line ends still
// equals k_default_group. The result points into `text`.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// For a line without "=", find gives npos and the whole trimmed line is the key.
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
        // The insertion is test and mark in one: a key already set in place, or in an earlier
        // default group, is not added again.
        if (written.insert(key).second) {
            // Inserting can move the vector's storage, so `at` is taken from the result; the step
            // past the new line keeps the keys in their order.
            at = out.insert(at, key + "=" + std::string(desktop_file)) + 1;
        }
    }
}

// A final line feed adds no empty line: "a\nb\n" and "a\nb" both give "a" and "b", while "a\n\n"
// gives "a" and "".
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

std::vector<platform::registry_value> windows_scheme_entries(std::string_view scheme,
                                                             std::string_view identifier,
                                                             std::string_view program_path) {
    const std::string key = "Software\\Classes\\" + std::string(scheme);
    const std::string path(program_path);
    // The quotes in the command keep a program path with spaces, and the address Windows puts in
    // for %1, one argument each.
    return {
        {key, "", "URL:" + std::string(identifier) + " protocol"},
        {key, "URL Protocol", ""},
        {key + "\\DefaultIcon", "", path + ",0"},
        {key + "\\shell\\open\\command", "", "\"" + path + "\" \"%1\""},
    };
}

// Works in two passes. For example, `/opt/a $b` holds a space and a "$", so the first pass gives
// `"/opt/a \$b"` and the second `"/opt/a \\$b"`. A lone backslash ends up as four.
std::string desktop_exec_argument(std::string_view argument) {
    constexpr std::string_view k_reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.find_first_of(k_reserved) != std::string_view::npos;
    std::string quoted = quote ? "\"" : "";
    for (const char c : argument) {
        if (quote && std::string_view("\"`$\\").contains(c))
            quoted += '\\';
        // A single "%" would start a field code, such as the %u that desktop_entry_text adds.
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
    // The " %u" is joined on after the quoting, as desktop_exec_argument would double its "%" and
    // the address would no longer be filled in.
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

// One pass over the lines, with `in_default` telling whether the current group is the default one.
// For example, with the scheme "quillo" and the lines "[Default Applications]", "a=b", "" and
// "[X]", the new line lands after "a=b" and before the blank one.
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
            // The next header closes the group, so its missing keys go in before that header is
            // pushed.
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
    // The default group can be the last one, with no header after it to trigger the addition.
    if (in_default)
        add_missing_defaults(out, keys, written, desktop_file);
    if (!seen_default) {
        // A blank line sets the new group off from the text before it; an empty list gets none.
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
    // The callback owns copies of the name and the schemes, so it stays valid after `owner` is
    // gone.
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
        build_scheme_registration(owner, without_extended_length_prefix(*program)));
}

}  // namespace brenwick
