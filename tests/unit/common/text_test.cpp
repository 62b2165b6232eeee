#include "common/text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <utility>

namespace brenwick {
namespace {

TEST(equals_ignoring_ascii_case, folds_ascii_letters_only) {
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"", "", true},
        {"Content-Length", "content-LENGTH", true},
        {"COM", "com", true},
        {"COM", "COM1", false},
        {"abc", "abd", false},
        {"@[", "`{", false},              // neighbours of the letter ranges
        {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
        {"UNC\\", "unc\\", true},
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(equals_ignoring_ascii_case(a, b), equal) << a << " / " << b;
    }
}

TEST(html_escaped, replaces_the_five_markup_characters_and_keeps_every_other_byte) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"<script>", "&lt;script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&#39;s"},
        {"&amp;", "&amp;amp;"},                      // escaped again, never taken as one
        {"\xEA\xB9\x80 \xFF", "\xEA\xB9\x80 \xFF"},  // UTF-8 and stray bytes unchanged
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(html_escaped(text), expected) << text;
    }
}

}  // namespace
}  // namespace brenwick
