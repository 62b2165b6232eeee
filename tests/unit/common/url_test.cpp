#include "common/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace brenwick {
namespace {

nlohmann::json load(const std::string& name) {
    std::ifstream in(std::string(BRENWICK_URL_TEST_DATA) + "/" + name);
    return nlohmann::json::parse(in);
}

// Web-platform cases this parser does not pass, with the reason.
// libidn2 applies IDNA2008 rules that UTS #46 as the URL standard uses it
// (CheckHyphens and VerifyDnsLength false) does not: it refuses symbols such
// as U+2603, hyphens at a label's ends or in its third and fourth places,
// and labels over 63 octets.
const std::map<std::string, std::string> k_known_failures = {
    {"ftp://%e2%98%83", "libidn2 refuses U+2603 (IDNA2008 DISALLOWED)"},
    {"https://%e2%98%83", "libidn2 refuses U+2603 (IDNA2008 DISALLOWED)"},
    {"a\u2020--", "libidn2 checks hyphens in places 3 and 4"},
    {"-\u2020", "libidn2 checks a leading hyphen"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
     "libidn2 limits a label to 63 octets"},
};

TEST(url_web_platform, absolute_cases_parse_to_expected_href_or_fail) {
    int total = 0;
    int passed = 0;
    for (const auto& item : load("urltestdata.json")) {
        if (!item.is_object() || !item["base"].is_null()) {
            continue;
        }
        ++total;
        const auto input = item["input"].get<std::string>();
        const auto result = parse_url(input);
        const bool should_fail = item.value("failure", false);
        const bool ok =
            should_fail ? !result.has_value() : result.has_value() && result->href == item["href"];
        if (ok) {
            ++passed;
            EXPECT_FALSE(k_known_failures.contains(input)) << "now passes: " << input;
        } else if (!k_known_failures.contains(input)) {
            ADD_FAILURE() << "input " << nlohmann::json(input).dump() << " gave "
                          << (result ? result->href : "failure: " + result.error()) << ", expected "
                          << (should_fail ? "failure" : item["href"].dump());
        }
    }
    std::cout << "url: " << passed << " of " << total << " absolute cases pass\n";
}

TEST(url_web_platform, to_ascii_cases_give_expected_host) {
    int total = 0;
    int passed = 0;
    for (const auto& item : load("toascii.json")) {
        if (!item.is_object()) {
            continue;
        }
        ++total;
        const auto input = item["input"].get<std::string>();
        const auto result = parse_url("https://" + input + "/x");
        const bool ok = item["output"].is_null()
                            ? !result.has_value()
                            : result.has_value() && result->host == item["output"];
        if (ok) {
            ++passed;
        } else if (!k_known_failures.contains(input)) {
            ADD_FAILURE() << "host " << nlohmann::json(input).dump() << " gave "
                          << (result ? result->host.value_or("(none)")
                                     : "failure: " + result.error())
                          << ", expected " << item["output"].dump();
        }
    }
    std::cout << "url: " << passed << " of " << total << " to-ASCII cases pass\n";
}

struct text_case {
    std::string input;
    std::string expected;  // href, or the failure text when `fails`
    bool fails = false;
};

void PrintTo(const text_case& c, std::ostream* os) {
    *os << c.input;
}

class url_texts : public testing::TestWithParam<text_case> {};

TEST_P(url_texts, give_normalised_href_or_named_failure) {
    const auto& c = GetParam();
    const auto result = parse_url(c.input);
    if (c.fails) {
        ASSERT_FALSE(result.has_value()) << result->href;
        EXPECT_EQ(result.error(), c.expected);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->href, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, url_texts,
    testing::Values(text_case{"https://tools.velmora.net", "https://tools.velmora.net/"},
                    text_case{"HTTPS://Tools.Velmora.NET:443/a/../b?x=1 2#f g",
                              "https://tools.velmora.net/b?x=1%202#f%20g"},
                    text_case{"https://한글.kr/", "https://xn--bj0bj06e.kr/"},
                    text_case{"tools.velmora.net", "relative URL without a base", true},
                    text_case{"", "relative URL without a base", true},
                    text_case{"http://", "empty host", true},
                    text_case{"http://user@/", "empty host", true},
                    text_case{"http://a:99999/", "invalid port number", true},
                    text_case{"http://a:8x/", "invalid port number", true},
                    text_case{"http://1.2.3.256/", "invalid IPv4 address", true},
                    text_case{"http://[::1/", "invalid IPv6 address", true},
                    text_case{"http://a<b/", "invalid domain character", true},
                    text_case{"http://xn--a.com/", "invalid international domain name", true}));

}  // namespace
}  // namespace brenwick
