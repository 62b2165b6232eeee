// What no log line may show: a member's number and name (the number is the
// login's token) and whatever the program's own links carry. Standard
// output and the log file mask their lines with the same rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenwick {

// A line's secrets masked as "***":
// - every query value of a link of one of `schemes`
//   ("quillo://login?memNo=***&memName=***"): a link is found by its
//   "scheme://" (case ignored) and ends at the closing double quote when it
//   is quoted (a quoted path or JSON text, where a quote inside is
//   escaped), else at the end of the line; a query part without "=" is
//   masked whole;
// - in any address or text, the value of a "memNo=" or "memName=" (the name
//   in any case) that starts a word (after "?", "&", a blank, a quote...;
//   "xmemNo=" is another name and stays), up to the next "&", "#", blank,
//   quote, angle bracket or backslash (percent escapes are part of it).
std::string mask_link_values(std::string_view line, const std::vector<std::string>& schemes);

// The rule for one set of schemes, ready to mask many lines.
class log_mask {
public:
    explicit log_mask(const std::vector<std::string>& schemes);

    // mask_link_values(line, the schemes).
    std::string apply(std::string_view line) const;

private:
    std::vector<std::string> m_markers;  // "quillo://", lower case
};

}  // namespace brenwick
