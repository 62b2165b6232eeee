/*
 * Runs parse_url against two JSON files of web-platform cases and a short table of its own. The
 * JSON tests count passed and skipped cases and report each mismatch without stopping, while the
 * table runs one test per row and also pins the failure texts. All of them share the rule for
 * hosts that need IDNA on a system without ICU: such a case is skipped, not failed. The JSON tests
 * also share the list of known failures.
 */
#include "common/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "common/unicode_icu.h"

namespace brenwick {
namespace {

// A file that cannot be opened reads as empty input, on which parse throws, so missing data fails
// the test instead of passing with zero cases.
nlohmann::json load(const std::string& name) {
    std::ifstream in(std::string(BRENWICK_URL_TEST_DATA) + "/" + name);
    return nlohmann::json::parse(in);
}

// Web-platform cases this parser does not pass, with the reason.
const std::map<std::string, std::string> k_known_failures = {
    {"1.\u064A",
     "ICU's CheckBidi holds an ASCII label before a right-to-left label to RFC 5893 rule 1 "
     "(its first character must be a letter); the test data expects a label of digits to pass"},
};

// Where the system has no ICU (Windows before 1903, Wine), a host that
// needs IDNA fails with this text; such cases are counted and skipped.
const std::string k_idna_unavailable = "international domain names unavailable";

// All three conditions are needed: with ICU present the same error text is a real failure, and
// without ICU any other error is one too. The error is read only after the result is known to hold
// one.
bool skipped_for_idna(const std::expected<url, std::string>& result) {
    return !unicode_available() && !result && result.error() == k_idna_unavailable;
}

std::string skip_message(int skipped, int total) {
    return std::to_string(skipped) + " of " + std::to_string(total) +
           " cases need IDNA, and this system has no ICU (icu.dll): those were skipped";
}

TEST(url_web_platform, absolute_cases_parse_to_expected_href_or_fail) {
    int total = 0;
    int passed = 0;
    int skipped = 0;
    for (const auto& item : load("urltestdata.json")) {
        // Entries that are not objects carry no case, and those with a base need relative
        // resolution, which parse_url has no argument for. The item is const, so operator[]
        // requires the key to be there.
        if (!item.is_object() || !item["base"].is_null()) {
            continue;
        }
        ++total;
        const auto input = item["input"].get<std::string>();
        const auto result = parse_url(input);
        // "failure" may be absent from a case, so value() supplies false instead of requiring the
        // key.
        const bool should_fail = item.value("failure", false);
        const bool ok =
            should_fail ? !result.has_value() : result.has_value() && result->href == item["href"];
        // Only a mismatch can count as skipped. A case that should fail and does so with the IDNA
        // text is a pass, even without ICU.
        if (!ok && skipped_for_idna(result)) {
            ++skipped;
        } else if (ok) {
            ++passed;
            // A listed case that starts to pass fails the test, which forces its entry out of the
            // list and keeps the list exact.
            EXPECT_FALSE(k_known_failures.contains(input)) << "now passes: " << input;
        } else if (!k_known_failures.contains(input)) {
            ADD_FAILURE() << "input " << nlohmann::json(input).dump() << " gave "
                          << (result ? result->href : "failure: " + result.error()) << ", expected "
                          << (should_fail ? "failure" : item["href"].dump());
        }
    }
    std::cout << "url: " << passed << " of " << total << " absolute cases pass\n";
    // The skip comes after the loop so that every other case is still checked; failures already
    // recorded keep the test failed.
    if (skipped > 0) {
        GTEST_SKIP() << skip_message(skipped, total);
    }
}

TEST(url_web_platform, to_ascii_cases_give_expected_host) {
    int total = 0;
    int passed = 0;
    int skipped = 0;
    for (const auto& item : load("toascii.json")) {
        if (!item.is_object()) {
            continue;
        }
        ++total;
        const auto input = item["input"].get<std::string>();
        // The host is wrapped in a full URL because parse_url takes no bare host. The
        // known-failure lookup below still uses the bare host as its key.
        const auto result = parse_url("https://" + input + "/x");
        // A null output means the host must be refused; otherwise the parsed host must equal it.
        const bool ok = item["output"].is_null()
                            ? !result.has_value()
                            : result.has_value() && result->host == item["output"];
        if (!ok && skipped_for_idna(result)) {
            ++skipped;
        } else if (ok) {
            ++passed;
            EXPECT_FALSE(k_known_failures.contains(input)) << "now passes: " << input;
        } else if (!k_known_failures.contains(input)) {
            ADD_FAILURE() << "host " << nlohmann::json(input).dump() << " gave "
                          << (result ? result->host.value_or("(none)")
                                     : "failure: " + result.error())
                          << ", expected " << item["output"].dump();
        }
    }
    std::cout << "url: " << passed << " of " << total << " to-ASCII cases pass\n";
    if (skipped > 0) {
        GTEST_SKIP() << skip_message(skipped, total);
    }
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
    // This comes before the look at `fails`, because without ICU a row expecting "invalid
    // international domain name" would get the unavailable text instead and fail wrongly.
    if (skipped_for_idna(result)) {
        GTEST_SKIP() << "the host needs IDNA, and this system has no ICU (icu.dll)";
    }
    if (c.fails) {
        ASSERT_FALSE(result.has_value()) << result->href;
        EXPECT_EQ(result.error(), c.expected);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->href, c.expected);
    }
}

// The second row shows several steps at once: scheme and host become lower case, the default port
// 443 goes, "/a/../b" becomes "/b", and spaces in query and fragment become %20. The "%e2%98%83"
// row needs percent-decoding before IDNA. With no name generator the tests are numbered, so a row
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    cases, url_texts,
    testing::Values(text_case{"https://tools.velmora.net", "https://tools.velmora.net/"},
                    text_case{"HTTPS://Tools.Velmora.NET:443/a/../b?x=1 2#f g",
                              "https://tools.velmora.net/b?x=1%202#f%20g"},
                    text_case{"https://한글.kr/", "https://xn--bj0bj06e.kr/"},
                    text_case{"https://\U0001F4A9.la/", "https://xn--ls8h.la/"},
                    text_case{"https://XN--LS8H.la/", "https://xn--ls8h.la/"},
                    text_case{"https://%e2%98%83/", "https://xn--n3h/"},
                    text_case{"https://\uFF27\uFF2F.com/", "https://go.com/"},
                    text_case{"https://-선생님-.kr/", "https://xn-----o25i767btja.kr/"},
                    text_case{"tools.velmora.net", "relative URL without a base", true},
                    text_case{"", "relative URL without a base", true},
                    text_case{"http://", "empty host", true},
                    text_case{"http://user@/", "empty host", true},
                    text_case{"http://a:99999/", "invalid port number", true},
                    text_case{"http://a:8x/", "invalid port number", true},
                    text_case{"http://1.2.3.256/", "invalid IPv4 address", true},
                    text_case{"http://[::1/", "invalid IPv6 address", true},
                    text_case{"http://a<b/", "invalid domain character", true},
                    text_case{"http://xn--a.com/", "invalid international domain name", true},
                    text_case{"https://a\u200D.com/", "invalid international domain name", true},
                    text_case{"https://%ff.com/", "invalid international domain name", true}));

}  // namespace
}  // namespace brenwick
