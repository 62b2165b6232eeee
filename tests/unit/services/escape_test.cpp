#include <gtest/gtest.h>

#include <string>

#include "host/services/process_launch.h"
#include "host/services/text.h"
#include "platform/utf8_path.h"
#include "test_env.h"

namespace brenwick::services {
namespace {

struct escape_case {
    std::string input;
    bool newlines = false;
    std::string expected;
};

TEST(escape_single_quoted, doubles_apostrophes_and_typographic_single_quotes) {
    const escape_case cases[] = {
        {"", false, ""},
        {"C:\\Users\\O'Brien\\tmp", false, "C:\\Users\\O''Brien\\tmp"},
        {"''", false, "''''"},
        {"\"$`\n", false, "\"$`\n"},
        {"John\u2019s \u2018x\u201A\u201B", false,
         "John\u2019\u2019s \u2018\u2018x\u201A\u201A\u201B\u201B"},
        {"\u201C\u2020", false, "\u201C\u2020"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_single_quoted(c.input), c.expected) << c.input;
    }
}

TEST(escape_double_quoted, escapes_backticks_then_quotes_then_line_feeds) {
    const escape_case cases[] = {
        {"plain", false, "plain"},
        {"a`b", false, "a``b"},
        {"say \"hi\"", false, "say `\"hi`\""},
        {"$HOME costs $5", false, "`$HOME costs `$5"},
        {"\u201Cq\u201D \u201E", false, "`\u201Cq`\u201D `\u201E"},
        {"one\ntwo", false, "one\ntwo"},
        {"one\ntwo", true, "one`ntwo"},
        {"one\r\ntwo", true, "one\r`ntwo"},
        {"typed `n here", true, "typed ``n here"},
        {"`\"", true, "```\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_double_quoted(c.input, c.newlines), c.expected) << c.input;
    }
}

TEST(output_text, decodes_lossily_and_trims_unicode_white_space) {
    const escape_case cases[] = {
        {"C:\\Photos\r\n", false, "C:\\Photos"},
        {"\r\n", false, ""},
        {"", false, ""},
        {"  /home/a b \t\n", false, "/home/a b"},
        {"\u3000\u00A0folder\u2029", false, "folder"},
        {"bad\xFFz", false, "bad\uFFFDz"},
        {"cut\xE2\x82", false, "cut\uFFFD"},
        {"\xC0\xAFx", false, "\uFFFD\uFFFDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(output_text(c.input), c.expected) << c.input;
    }
}

TEST(path_text, keeps_valid_text_and_replaces_invalid_bytes) {
    EXPECT_EQ(path_text(platform::path_from_utf8("/tmp/사진 \u2019/a.png")),
              "/tmp/사진 \u2019/a.png");
    const auto invalid = test::path_with_invalid_name();
    EXPECT_EQ(path_text(invalid.path), invalid.text);
    EXPECT_EQ(lossy_text(" \r\n"), " \r\n");
}

}  // namespace
}  // namespace brenwick::services
