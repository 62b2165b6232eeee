#include "updater/manifest.h"

#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

const platform_target k_windows_unknown{"windows", "x86_64", "unknown"};

json entry(const std::string& url) {
    return {{"url", url}, {"signature", "sig"}};
}

struct interpret_case {
    const char* name;
    json document;
    const char* error;  // empty: interpreted
};

class manifest_interpretation : public testing::TestWithParam<interpret_case> {};

TEST_P(manifest_interpretation, gives_the_documented_text) {
    const auto result = interpret_manifest(GetParam().document);
    if (std::string(GetParam().error).empty()) {
        EXPECT_TRUE(result) << result.error();
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, manifest_interpretation,
    testing::Values(
        interpret_case{"url_and_signature",
                       {{"version", "1.0.2"}, {"url", "https://h/a.exe"}, {"signature", "s"}},
                       ""},
        interpret_case{"name_for_version",
                       {{"name", "vv1.0.2"}, {"url", "https://h/a.exe"}, {"signature", "s"}},
                       ""},
        interpret_case{"platforms_win_over_missing_url",
                       {{"version", "1.0.2"}, {"platforms", {{"x", entry("https://h/a")}}}},
                       ""},
        interpret_case{"no_url",
                       {{"version", "1.0.2"}, {"signature", "s"}},
                       "the `url` field was not set on the updater response"},
        interpret_case{"no_signature",
                       {{"version", "1.0.2"}, {"url", "https://h/a.exe"}},
                       "the `signature` field was not set on the updater response"},
        interpret_case{"no_version",
                       {{"url", "https://h/a.exe"}, {"signature", "s"}},
                       "the update manifest has no `version`"},
        interpret_case{
            "bad_version", {{"version", "1.0"}}, "the version ends before its patch number"},
        interpret_case{"bad_date",
                       {{"version", "1.0.2"},
                        {"pub_date", "2025-02-30T00:00:00Z"},
                        {"url", "https://h/a.exe"},
                        {"signature", "s"}},
                       "invalid value for `pub_date`: the date-time's day is out of range"},
        interpret_case{"relative_url",
                       {{"version", "1.0.2"}, {"url", "a.exe"}, {"signature", "s"}},
                       "relative URL without a base"},
        interpret_case{"version_not_text",
                       {{"version", 1}, {"url", "https://h/a.exe"}, {"signature", "s"}},
                       "`version` in the update manifest must be a text"},
        interpret_case{"platforms_not_object",
                       {{"version", "1.0.2"}, {"platforms", json::array()}},
                       "`platforms` in the update manifest must be an object"},
        interpret_case{"platform_without_signature",
                       {{"version", "1.0.2"}, {"platforms", {{"x", {{"url", "https://h/a"}}}}}},
                       "the update manifest's platform `x` must be an object with `url` and "
                       "`signature` texts"},
        interpret_case{"not_an_object", json::array(),
                       "the update manifest must be a JSON object"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

struct choice_case {
    const char* name;
    json platforms;
    std::optional<std::string> target;
    platform_target platform;
    const char* expected_key;  // or the error text
    bool ok;
};

class installer_choice : public testing::TestWithParam<choice_case> {};

TEST_P(installer_choice, picks_the_documented_key) {
    const auto& c = GetParam();
    auto manifest = interpret_manifest({{"version", "1.0.2"}, {"platforms", c.platforms}});
    ASSERT_TRUE(manifest) << manifest.error();
    const auto chosen = choose_installer(*manifest, c.target, c.platform);
    if (c.ok) {
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(chosen->key, c.expected_key);
    } else {
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error(), c.expected_key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, installer_choice,
    testing::Values(
        choice_case{"kind_unset_only_nsis_listed",
                    {{"windows-x86_64-nsis", entry("https://h/a")}},
                    std::nullopt,
                    k_windows_unknown,
                    "none of the fallback platforms [\"windows-x86_64\"] was found in the "
                    "update manifest's `platforms` object",
                    false},
        choice_case{"kind_unset_plain_key",
                    {{"windows-x86_64", entry("https://h/a")},
                     {"windows-x86_64-nsis", entry("https://h/b")}},
                    std::nullopt,
                    k_windows_unknown,
                    "windows-x86_64",
                    true},
        choice_case{"kind_known_prefers_kind",
                    {{"windows-x86_64", entry("https://h/a")},
                     {"windows-x86_64-msi", entry("https://h/b")}},
                    std::nullopt,
                    platform_target{"windows", "x86_64", "msi"},
                    "windows-x86_64-msi",
                    true},
        choice_case{"kind_known_falls_back",
                    {{"windows-x86_64", entry("https://h/a")}},
                    std::nullopt,
                    platform_target{"windows", "x86_64", "nsis"},
                    "windows-x86_64",
                    true},
        choice_case{"kind_known_neither",
                    {{"linux-x86_64", entry("https://h/a")}},
                    std::nullopt,
                    platform_target{"windows", "x86_64", "nsis"},
                    "none of the fallback platforms [\"windows-x86_64-nsis\", "
                    "\"windows-x86_64\"] was found in the update manifest's `platforms` object",
                    false},
        choice_case{"target_key_taken_exactly",
                    {{"windows-x86_64", entry("https://h/a")}, {"custom", entry("https://h/c")}},
                    std::string("custom"),
                    k_windows_unknown,
                    "custom",
                    true},
        choice_case{"target_key_missing",
                    {{"windows-x86_64", entry("https://h/a")}},
                    std::string("custom"),
                    k_windows_unknown,
                    "the platform `custom` was not found in the update manifest's `platforms` "
                    "object",
                    false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(installer_choice, without_platforms_takes_url_and_signature) {
    auto manifest =
        interpret_manifest({{"version", "1.0.2"}, {"url", "https://h/a.exe"}, {"signature", "s"}});
    ASSERT_TRUE(manifest);
    const auto chosen = choose_installer(*manifest, std::string("ignored"), k_windows_unknown);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->entry.url, "https://h/a.exe");
    EXPECT_EQ(chosen->entry.signature, "s");
}

}  // namespace
}  // namespace brenwick::updater
