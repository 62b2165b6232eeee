/*
 * Pins how a response's status line is worded and how a header is looked up, with one table of
 * cases for each. A status takes its phrase from the registered ones first, then from the server,
 * and last from a fixed fallback. Header lookup runs against one fixed list, so only the wanted
 * name changes between rows. The lambda behind each table makes a row's name part of the test's
 * name, so names must stay unique within a table.
 */
#include <gtest/gtest.h>

#include "updater/http_client.h"

namespace brenwick::updater {
namespace {

struct status_case {
    const char* name;
    long status;
    const char* server_reason;
    const char* text;
};

class status_texts : public testing::TestWithParam<status_case> {};

// Code 404 reads "404 Not Found" even when the server says "Nope", while 418 and 599 have no
// registered phrase here and keep "Teapot" and "Odd".
TEST_P(status_texts, use_the_registered_phrase_first) {
    const auto& c = GetParam();
    EXPECT_EQ(status_text(http_head{c.status, c.server_reason, std::nullopt}), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    registry, status_texts,
    testing::Values(status_case{"not_found", 404, "", "404 Not Found"},
                    status_case{"not_found_over_server_phrase", 404, "Nope", "404 Not Found"},
                    status_case{"hyphenated_phrase", 203, "", "203 Non-Authoritative Information"},
                    status_case{"content_too_large", 413, "", "413 Content Too Large"},
                    status_case{"unprocessable_content", 422, "", "422 Unprocessable Content"},
                    status_case{"too_early", 425, "", "425 Too Early"},
                    status_case{"unused_code_keeps_server_phrase", 418, "Teapot", "418 Teapot"},
                    status_case{"unknown_with_server_phrase", 599, "Odd", "599 Odd"},
                    status_case{"unknown_without_phrase", 599, "", "599 Unknown Status"}),
    [](const testing::TestParamInfo<status_case>& test_info) { return test_info.param.name; });

struct header_case {
    const char* name;
    const char* wanted;
    bool found;
};

class header_lookup : public testing::TestWithParam<header_case> {};

// The whole name has to match: "Content-Length" finds "content-LENGTH", but "X-Cust" does not find
// "X-Custom".
TEST_P(header_lookup, compares_names_without_ascii_case) {
    const header_list headers{{"content-LENGTH", "3"}, {"X-Custom", "v"}};
    EXPECT_EQ(has_header(headers, GetParam().wanted), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(names, header_lookup,
                         testing::Values(header_case{"same_case", "X-Custom", true},
                                         header_case{"other_case", "Content-Length", true},
                                         header_case{"prefix_only", "X-Cust", false},
                                         header_case{"absent", "Accept", false},
                                         header_case{"empty_name", "", false}),
                         [](const testing::TestParamInfo<header_case>& test_info) {
                             return test_info.param.name;
                         });

}  // namespace
}  // namespace brenwick::updater
