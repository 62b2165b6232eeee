#include "common/windows_path.h"

#include <array>

#include "common/text.h"

namespace brenwick {
namespace {

constexpr std::string_view k_prefix = R"(\\?\)";
constexpr std::size_t k_max_path = 260;  // Windows MAX_PATH, the terminating NUL included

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

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The digits after "COM" or "LPT" that make a device name: 0-9 and the
// superscripts one, two and three (UTF-8 of U+00B9, U+00B2, U+00B3).
bool is_device_number(std::string_view text) {
    if (text.size() == 1)
        return text[0] >= '0' && text[0] <= '9';
    return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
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
    return base.size() >= 4 &&
           (equals_ignoring_ascii_case(base.substr(0, 3), "COM") ||
            equals_ignoring_ascii_case(base.substr(0, 3), "LPT")) &&
           is_device_number(base.substr(3));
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

}  // namespace

std::string without_extended_length_prefix(std::string_view path) {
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
    } else if (rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\') {
        ordinary = std::string(rest);
        components = rest.substr(3);
    } else {
        return std::string(path);  // a volume or device path: only the long form means it
    }
    if (utf16_length(ordinary) >= k_max_path)
        return std::string(path);
    // "C:\" alone is the drive's root, the same in both forms.
    if (!components.empty() && !all_plain_components(components))
        return std::string(path);
    return ordinary;
}

}  // namespace brenwick
