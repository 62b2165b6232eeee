#include "shell/app_page.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace brenwick::shell {
namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

std::string header(const page_response& response, std::string_view name) {
    const auto it =
        std::ranges::find_if(response.headers, [&](const auto& h) { return h.first == name; });
    return it == response.headers.end() ? std::string() : it->second;
}

TEST(expand_page, gives_back_the_compressed_page) {
    // Larger than one output chunk, with Korean text.
    std::string page = "<!doctype html><title>브렌윅</title>";
    for (int i = 0; i < 5000; ++i) page += "<p>" + std::to_string(i) + " 도구</p>";
    const auto expanded = expand_page(compress(page));
    ASSERT_TRUE(expanded) << expanded.error();
    EXPECT_EQ(*expanded, page);
}

TEST(expand_page, refuses_damage) {
    const auto good = compress(std::string(4000, 'x') + "end");
    std::vector<std::uint8_t> truncated(good.begin(),
                                        good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0x42);
    std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"nothing", {}},      {"truncated", truncated},     {"trailing byte", trailing},
        {"garbage", garbage}, {"empty page", compress("")},
    };
    for (const auto& [name, data] : cases) {
        const auto expanded = expand_page(data);
        ASSERT_FALSE(expanded) << name;
        EXPECT_EQ(expanded.error(), "the embedded page is damaged and cannot be expanded") << name;
    }
}

TEST(serve_app_path, serves_the_page_with_its_policy_and_nothing_else) {
    const std::string page = "<html></html>";
    const std::string csp = "default-src 'self'";
    for (const char* path : {"/index.html", "/"}) {
        const page_response ok = serve_app_path(path, page, csp);
        EXPECT_EQ(ok.status, 200) << path;
        EXPECT_EQ(ok.reason, "OK");
        EXPECT_EQ(ok.body, page);
        EXPECT_EQ(header(ok, "Content-Security-Policy"), csp + "; frame-ancestors 'none'");
        EXPECT_EQ(header(ok, "X-Frame-Options"), "DENY");
        EXPECT_EQ(header(ok, "Content-Type"), "text/html; charset=utf-8");
    }
    for (const char* path : {"/index.htm", "/other.html", "/index.html/", "", "/../index.html"}) {
        const page_response missing = serve_app_path(path, page, csp);
        EXPECT_EQ(missing.status, 404) << path;
        EXPECT_EQ(missing.reason, "Not Found");
        EXPECT_TRUE(missing.body.empty());
        EXPECT_EQ(header(missing, "Content-Security-Policy"), "");
    }
}

TEST(top_document_policy, adds_no_frame_ancestors_as_the_last_directive) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"default-src 'self'", "default-src 'self'; frame-ancestors 'none'"},
        // The configuration's policy ends with its own separator.
        {"default-src 'self'; img-src data:;",
         "default-src 'self'; img-src data:; frame-ancestors 'none'"},
        {"default-src 'self';  ", "default-src 'self'; frame-ancestors 'none'"},
        {"", "frame-ancestors 'none'"},
    };
    for (const auto& [given, served] : cases)
        EXPECT_EQ(top_document_policy(given), served) << given;
}

TEST(app_path_of, takes_the_path_without_query_or_fragment) {
    const std::string prefix = "http://app.localhost/";
    const std::vector<std::pair<const char*, const char*>> cases{
        {"http://app.localhost/index.html", "/index.html"},
        {"http://app.localhost/index.html?memNo=7", "/index.html"},
        {"http://app.localhost/index.html#top", "/index.html"},
        {"http://app.localhost/", "/"},
        {"http://app.localhost/?x", "/"},
        {"http://app.localhost/a/b", "/a/b"},
        {"http://app.localhost.evil/index.html", ""},
        {"https://app.localhost/index.html", ""},
    };
    for (const auto& [address, path] : cases)
        EXPECT_EQ(app_path_of(address, prefix), path) << address;
}

}  // namespace
}  // namespace brenwick::shell
