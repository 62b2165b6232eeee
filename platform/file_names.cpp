#include "platform/file_names.h"

#include <algorithm>
#include <span>

#include "common/utf8.h"
#include "platform/file_names_table.h"

namespace brenwick::platform {
namespace {

bool is_hidden(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

bool listed(std::span<const std::string_view> table, std::string_view lower) {
    return std::ranges::find(table, lower) != table.end();
}

}  // namespace

std::string without_hidden_characters(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t cp = next_code_point(name, pos);
        if (!is_hidden(cp))
            append_utf8(kept, cp);
    }
    return kept;
}

std::string runnable_name_reason(std::string_view name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    const std::string lower = ascii_lower(name);
    const file_name_rules& rules = desktop_file_name_rules();
    if (listed(rules.names, lower))
        return "바탕 화면이 설정으로 읽는 파일 이름입니다 (" + std::string(name) + ")";
    if (rules.refuse_hidden && lower.starts_with('.'))
        return "숨김 파일 이름입니다 (" + std::string(name) + ")";
    const auto dot = lower.rfind('.');
    if (dot != std::string::npos && listed(rules.extensions, std::string_view(lower).substr(dot)))
        return "실행되거나 해석될 수 있는 파일 형식입니다 (" + lower.substr(dot) + ")";
    return {};
}

}  // namespace brenwick::platform
