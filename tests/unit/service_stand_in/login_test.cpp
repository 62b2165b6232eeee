/*
 * Checks the login helpers as plain functions from text to text, without a server. They decide
 * which app links are accepted, add the member to an accepted link, percent-encode the values and
 * escape the link for the login page. The first two are driven by tables, so a new case is one
 * more row.
 */
#include "login.h"

#include <gtest/gtest.h>

namespace brenwick::service {
namespace {

struct app_url_case {
    const char* app_url;
    bool allowed;
};

class app_url_check : public testing::TestWithParam<app_url_case> {};

// The rows fix more than control characters: the scheme is matched in lower case with its "//",
// nothing may come before it, and a space or backslash inside the link is refused too. A line
// break matters because the link ends up in a Location header, where it would begin another
// header.
TEST_P(app_url_check, only_quillo_links_without_control_characters) {
    EXPECT_EQ(is_allowed_app_url(GetParam().app_url), GetParam().allowed) << GetParam().app_url;
}

INSTANTIATE_TEST_SUITE_P(
    cases, app_url_check,
    testing::Values(app_url_case{"quillo://login", true}, app_url_case{"quillo://login?x=1", true},
                    app_url_case{"https://evil.example/", false},
                    app_url_case{"//evil.example/", false}, app_url_case{"", false},
                    app_url_case{"QUILLO://login", false}, app_url_case{"quillo:login", false},
                    app_url_case{" quillo://login", false},
                    app_url_case{"quillo://login\r\nSet-Cookie: a=b", false},
                    app_url_case{"quillo://lo gin", false},
                    app_url_case{"quillo://login\\evil", false}));

struct return_case {
    const char* app_url;
    const char* mem_no;
    const char* mem_name;
    const char* expected;  // nullptr: refused
};

class return_address : public testing::TestWithParam<return_case> {};

TEST_P(return_address, appends_member_as_uri_components) {
    const auto& c = GetParam();
    auto address = login_return_address(c.app_url, c.mem_no, c.mem_name);
    if (c.expected == nullptr) {
        EXPECT_FALSE(address.has_value());
    } else {
        ASSERT_TRUE(address.has_value()) << address.error();
        EXPECT_EQ(*address, c.expected);
    }
}

// The member is added after "?" or, when the link already has a query, after "&". Values are
// encoded byte by byte from UTF-8, so 김 becomes %EA%B9%80 and a space %20, not "+". An empty name
// is kept as "memName=", but an empty number refuses the whole address.
INSTANTIATE_TEST_SUITE_P(
    cases, return_address,
    testing::Values(return_case{"quillo://login", "1001", "김하늘",
                                "quillo://login?memNo=1001&memName=%EA%B9%80%ED%95%98%EB%8A%98"},
                    return_case{"quillo://login", "7", "a b&c=d+e",
                                "quillo://login?memNo=7&memName=a%20b%26c%3Dd%2Be"},
                    return_case{"quillo://login", "7", "", "quillo://login?memNo=7&memName="},
                    return_case{"quillo://login?from=web", "7", "x",
                                "quillo://login?from=web&memNo=7&memName=x"},
                    return_case{"quillo://login", "", "x", nullptr},
                    return_case{"https://evil.example/", "7", "x", nullptr}));

TEST(encode_uri_component, keeps_the_unreserved_marks) {
    EXPECT_EQ(encode_uri_component("-_.!~*'()azAZ09"), "-_.!~*'()azAZ09");
    EXPECT_EQ(encode_uri_component("/?#%"), "%2F%3F%23%25");
}

// Both checks are needed: a page that left the link out would pass the first one alone.
TEST(login_page, escapes_the_return_address) {
    std::string page = login_page_html("quillo://login?a=\"><script>");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("quillo://login?a=&quot;&gt;&lt;script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace brenwick::service
