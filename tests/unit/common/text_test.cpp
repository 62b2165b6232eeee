#include "common/text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>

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

}  // namespace
}  // namespace brenwick
