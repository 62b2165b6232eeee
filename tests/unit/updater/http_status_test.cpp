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

struct case_pair {
    const char* name;
    const char* a;
    const char* b;
    bool equal;
};

class header_names : public testing::TestWithParam<case_pair> {};

TEST_P(header_names, compare_ascii_without_case) {
    const auto& c = GetParam();
    EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    ascii, header_names,
    testing::Values(case_pair{"same", "Accept", "Accept", true},
                    case_pair{"other_case", "content-LENGTH", "Content-Length", true},
                    case_pair{"prefix", "Accept", "Accept-Encoding", false},
                    case_pair{"different", "Accept", "Accent", false},
                    case_pair{"empty", "", "", true}),
    [](const testing::TestParamInfo<case_pair>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brenwick::updater
