#include "shell/download_names.h"

#include "platform/file_names.h"

namespace brenwick::shell {
namespace {

constexpr std::size_t k_max_name_bytes = 200;

bool is_trimmed(char c) {
    return c == ' ' || c == '.';
}

// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The extension with its dot ("" for none; a leading dot is no extension).
std::size_t extension_start(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

}  // namespace

std::string plain_download_name(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : platform::without_hidden_characters(suggested))
        name += std::string_view("<>:\"|?*").contains(c) ? '_' : c;
    std::string_view kept = name;
    while (!kept.empty() && is_trimmed(kept.front())) kept.remove_prefix(1);
    while (!kept.empty() && is_trimmed(kept.back())) kept.remove_suffix(1);
    if (kept.empty())
        return "download";
    if (kept.size() > k_max_name_bytes) {
        const std::string_view extension = kept.substr(extension_start(kept));
        const std::string_view short_extension = extension.size() <= 20 ? extension : "";
        const std::string_view stem = kept.substr(0, kept.size() - extension.size());
        return std::string(cut_utf8(stem, k_max_name_bytes - short_extension.size())) +
               std::string(short_extension);
    }
    return std::string(kept);
}

std::string refused_download_reason(std::string_view suggested) {
    return platform::runnable_name_reason(plain_download_name(suggested));
}

std::string free_download_name(std::string_view suggested,
                               const std::function<bool(const std::string&)>& taken) {
    const std::string name = plain_download_name(suggested);
    if (!taken(name))
        return name;
    const std::size_t split = extension_start(name);
    const std::string stem = name.substr(0, split);
    const std::string extension = name.substr(split);
    for (int number = 1; number < 10000; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

}  // namespace brenwick::shell
