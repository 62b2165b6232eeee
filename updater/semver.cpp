#include "updater/semver.h"

#include <algorithm>
#include <limits>

namespace brenwick::updater {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, is_digit);
}

// Reads one version number at `pos`, advancing it.
std::expected<std::uint64_t, std::string> read_number(std::string_view text, std::size_t& pos,
                                                      std::string_view what) {
    if (pos >= text.size()) {
        return std::unexpected("the version ends before its " + std::string(what));
    }
    if (!is_digit(text[pos])) {
        return std::unexpected("the version's " + std::string(what) + " cannot hold '" +
                               std::string(1, text[pos]) + "'");
    }
    const std::size_t start = pos;
    std::uint64_t value = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::unexpected("the version's " + std::string(what) + " is too large");
        }
        value = value * 10 + digit;
    }
    if (text[start] == '0' && pos - start > 1) {
        return std::unexpected("the version's " + std::string(what) + " has a leading zero");
    }
    return value;
}

std::expected<std::vector<std::string>, std::string> read_identifiers(std::string_view part,
                                                                      bool pre_release) {
    const std::string what = pre_release ? "pre-release part" : "build part";
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = part.find('.', start);
        const std::string_view id =
            part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
        if (id.empty()) {
            return std::unexpected("the version's " + what + " has an empty identifier");
        }
        if (auto bad = std::ranges::find_if_not(id, is_identifier_char); bad != id.end()) {
            return std::unexpected("the version's " + what + " cannot hold '" +
                                   std::string(1, *bad) + "'");
        }
        if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') {
            return std::unexpected("the version's " + what + " has a leading zero");
        }
        out.emplace_back(id);
        if (dot == std::string_view::npos) {
            return out;
        }
        start = dot + 1;
    }
}

// Numeric identifiers compare by value and come before alphanumeric ones,
// which compare as ASCII text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        const auto strip = [](std::string_view s) {
            const auto first = s.find_first_not_of('0');
            return first == s.npos ? std::string_view{} : s.substr(first);
        };
        const std::string_view sa = strip(a);
        const std::string_view sb = strip(b);
        if (auto c = sa.size() <=> sb.size(); c != 0) {
            return c;
        }
        if (auto c = sa <=> sb; c != 0) {
            return c;
        }
        return a.size() <=> b.size();
    }
    if (a_num != b_num) {
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a <=> b;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) {
            return c;
        }
    }
    return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty()) {
            out += '.';
        }
        out += id;
    }
    return out;
}

}  // namespace

std::expected<semver, std::string> parse_semver(std::string_view text) {
    if (text.empty()) {
        return std::unexpected(std::string("the version text is empty"));
    }
    semver v;
    std::size_t pos = 0;
    const std::string_view names[] = {"major number", "minor number", "patch number"};
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto number = read_number(text, pos, names[i]);
        if (!number) {
            return std::unexpected(number.error());
        }
        *fields[i] = *number;
        if (i < 2) {
            if (pos >= text.size() || text[pos] != '.') {
                return std::unexpected(
                    pos >= text.size()
                        ? "the version ends before its " + std::string(names[i + 1])
                        : "'" + std::string(1, text[pos]) + "' cannot follow the version's " +
                              std::string(names[i]));
            }
            ++pos;
        }
    }
    std::string_view rest = text.substr(pos);
    const std::size_t plus = rest.find('+');
    std::string_view pre = rest.substr(0, plus);
    if (!pre.empty()) {
        if (pre[0] != '-') {
            return std::unexpected("'" + std::string(1, pre[0]) +
                                   "' cannot follow the version's patch number");
        }
        auto ids = read_identifiers(pre.substr(1), true);
        if (!ids) {
            return std::unexpected(ids.error());
        }
        v.pre = std::move(*ids);
    }
    if (plus != std::string_view::npos) {
        auto ids = read_identifiers(rest.substr(plus + 1), false);
        if (!ids) {
            return std::unexpected(ids.error());
        }
        v.build = std::move(*ids);
    }
    return v;
}

std::strong_ordering compare_semver(const semver& a, const semver& b) {
    if (auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto c = compare_identifiers(a.pre, b.pre); c != 0) {
        return c;
    }
    return compare_identifiers(a.build, b.build);
}

std::string to_string(const semver& version) {
    std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                      std::to_string(version.patch);
    if (!version.pre.empty()) {
        out += "-" + join(version.pre);
    }
    if (!version.build.empty()) {
        out += "+" + join(version.build);
    }
    return out;
}

}  // namespace brenwick::updater
