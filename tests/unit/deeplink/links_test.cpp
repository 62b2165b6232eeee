// Link recognition, query extraction and the delivery script's text (what
// node makes of the script is in links_node_test.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/deep_link.h"

namespace brenwick {
namespace {

// login is a narrower test than deep: in the table, no text is a login link without being a deep
// link too.
struct prefix_case {
    std::string text;
    bool deep;
    bool login;
};

TEST(deep_link_prefixes, are_byte_exact_and_case_sensitive) {
    const std::vector<prefix_case> cases = {
        {"quillo://login?memNo=7", true, true},
        {"quillo://login", true, true},
        {"quillo://loginX", true, true},
        {"quillo://login/", true, true},
        {"quillo://other?a=1", true, false},
        {"quillo://", true, false},
        {"quillo:/login?a", false, false},
        {"QUILLO://login?a", false, false},
        {"Quillo://login?a", false, false},
        {"quillo://LOGIN?a", true, false},
        {" quillo://login?a", false, false},
        {"quillo:", false, false},
        {"", false, false},
        {"/usr/bin/brenwick", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_deep_link(c.text), c.deep) << c.text;
        EXPECT_EQ(is_login_link(c.text), c.login) << c.text;
    }
}

// nullopt means there is no query to deliver; an empty string means a question mark was found with
// nothing after it.
struct query_case {
    std::string link;
    std::optional<std::string> query;
};

TEST(login_query, is_the_undecoded_text_between_the_first_two_question_marks) {
    const std::vector<query_case> cases = {
        {"quillo://login?memNo=7", "memNo=7"},
        {"quillo://login", std::nullopt},
        {"quillo://loginX", std::nullopt},
        {"quillo://login/path", std::nullopt},
        {"quillo://login?", ""},
        {"quillo://login??", ""},
        {"quillo://login?a=1?b=2", "a=1"},
        {"quillo://login?a=1?b=2?c=3", "a=1"},
        {"quillo://login?memNo=7#frag?x", "memNo=7#frag"},
        {"quillo://login#x?memNo=7", "memNo=7"},
        {"quillo://login?name=%ED%99%8D+%EA%B8%B8", "name=%ED%99%8D+%EA%B8%B8"},
        {"quillo://login?memName=홍길동&memNo=7", "memName=홍길동&memNo=7"},
        {"quillo://loginX?a=1", "a=1"},
        {"quillo://login/x?a", "a"},
        {"quillo://other?a=1", std::nullopt},
        {"Quillo://login?a=1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = login_query(c.link);
        // Ends the test on a mismatch, so c.query is known to hold a value wherever it is
        // dereferenced below.
        ASSERT_EQ(got.has_value(), c.query.has_value()) << c.link;
        if (got) {
            EXPECT_EQ(*got, *c.query) << c.link;
        }
    }
}

// The six are the single quote, backslash, line feed, carriage return, U+2028 and U+2029. U+2027
// shares its first two bytes with U+2028 and must pass unchanged, so all three bytes have to be
// compared. The separator case is split into several literals because a following b or c would be
// read as part of the hex escape.
TEST(delivery_script, escapes_exactly_the_six_characters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"memNo=7", "window.handleDeepLink('memNo=7');"},
        {"", "window.handleDeepLink('');"},
        {"it's", R"(window.handleDeepLink('it\'s');)"},
        {R"(a\b)", R"(window.handleDeepLink('a\\b');)"},
        {"a\nb\rc", R"(window.handleDeepLink('a\nb\rc');)"},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         R"(window.handleDeepLink('a\u2028b\u2029c');)"},
        {"\"tab\t`${x}`</script>", "window.handleDeepLink('\"tab\t`${x}`</script>');"},
        {"한글 😀 \xE2\x80\xA7", "window.handleDeepLink('한글 😀 \xE2\x80\xA7');"},
        {R"(\')", R"(window.handleDeepLink('\\\'');)"},
    };
    for (const auto& [query, script] : cases) EXPECT_EQ(delivery_script(query), script);
}

}  // namespace
}  // namespace brenwick
