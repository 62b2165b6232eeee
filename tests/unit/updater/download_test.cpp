#include "updater/download.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "tests/unit/updater/network_fixture.h"
#include "tests/unit/updater/support/commands.h"
#include "tests/unit/updater/support/temp_folder.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

class installer_download : public test::network_test {
protected:
    update_record record_for(const std::string& path) {
        update_record record;
        record.version = "1.0.2";
        record.download_url = server().url(path);
        record.http.extra_ca_file = s_tls.ca_certificate.string();
        return record;
    }

    std::expected<std::vector<std::uint8_t>, std::string> download(const update_record& record) {
        return download_installer(
            record, [this](const download_event& e) { m_events.push_back(to_json(e)); });
    }

    std::vector<json> m_events;
};

TEST_F(installer_download, error_status_fails_without_events) {
    const std::pair<int, const char*> cases[] = {{404, "404 Not Found"},
                                                 {500, "500 Internal Server Error"}};
    for (const auto& [status, text] : cases) {
        server().on("/f", [status](const auto&, httplib::Response& r) {
            r.status = status;
            r.set_content("error page", "text/plain");
        });
        const auto result = download(record_for("/f"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), std::string("Download request failed with status: ") + text);
    }
    EXPECT_TRUE(m_events.empty());
}

TEST_F(installer_download, known_length_events_and_body) {
    const std::string body(300000, 'z');
    server().on("/f", [&](const auto&, httplib::Response& r) {
        r.set_content(body, "application/octet-stream");
    });
    const auto result = download(record_for("/f"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(std::string(result->begin(), result->end()), body);
    ASSERT_GE(m_events.size(), 3u);
    EXPECT_EQ(m_events.front(),
              (json{{"event", "Started"}, {"data", {{"contentLength", 300000}}}}));
    EXPECT_EQ(m_events.back(), (json{{"event", "Finished"}}));
    std::size_t total = 0;
    for (std::size_t i = 1; i + 1 < m_events.size(); ++i) {
        ASSERT_EQ(m_events[i]["event"], "Progress");
        total += m_events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, body.size());
}

TEST_F(installer_download, without_content_length_started_has_null) {
    server().on("/f", [](const auto&, httplib::Response& r) {
        r.set_chunked_content_provider("application/octet-stream",
                                       [](std::size_t, httplib::DataSink& sink) {
                                           sink.write("abc", 3);
                                           sink.done();
                                           return true;
                                       });
    });
    const auto result = download(record_for("/f"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(m_events,
              (std::vector<json>{{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}},
                                 {{"event", "Progress"}, {"data", {{"chunkLength", 3}}}},
                                 {{"event", "Finished"}}}));
}

TEST_F(installer_download, empty_body_sends_only_finished) {
    server().on("/f", [](const auto&, httplib::Response& r) {
        r.set_content("", "application/octet-stream");
    });
    const auto result = download(record_for("/f"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(m_events, (std::vector<json>{{{"event", "Finished"}}}));
}

TEST_F(installer_download, request_carries_the_checks_headers) {
    server().on("/f", [](const auto&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    auto record = record_for("/f");
    record.http.headers = {{"X-Channel", "beta"}};
    ASSERT_TRUE(download(record));
    record.http.headers = {{"Accept", "*/*"}};
    ASSERT_TRUE(download(record));
    const auto seen = server().requests();
    EXPECT_EQ(seen.at(0).headers.at("accept"), "application/octet-stream");
    EXPECT_EQ(seen.at(0).headers.at("x-channel"), "beta");
    EXPECT_EQ(seen.at(0).headers.at("user-agent"), "brenwick-updater/1.0.1");
    EXPECT_EQ(seen.at(1).headers.at("accept"), "*/*");
}

TEST_F(installer_download, redirects_are_followed_but_never_to_plain_http) {
    server().on("/f", [](const auto&, httplib::Response& r) { r.set_content("MZ", "text/plain"); });
    server().on("/moved",
                [this](const auto&, httplib::Response& r) { r.set_redirect(server().url("/f")); });
    const std::string plain = "http://127.0.0.1:" + std::to_string(test::unused_port()) + "/f";
    server().on("/downgrade",
                [plain](const auto&, httplib::Response& r) { r.set_redirect(plain); });
    const auto moved = download(record_for("/moved"));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(std::string(moved->begin(), moved->end()), "MZ");
    const auto downgraded = download(record_for("/downgrade"));
    ASSERT_FALSE(downgraded);
    EXPECT_TRUE(downgraded.error().find("not supported") != std::string::npos)
        << downgraded.error();
}

struct size_limit_case {
    std::string name;
    std::size_t body_size;
    bool content_length;  // sent with a Content-Length, else chunked
    bool fits;
};

TEST_F(installer_download, body_past_the_limit_fails_with_the_limit_in_the_text) {
    constexpr std::uint64_t k_limit = 70000;
    const std::vector<size_limit_case> cases{
        {"exactly the limit, known length", 70000, true, true},
        {"exactly the limit, chunked", 70000, false, true},
        {"one byte over, known length", 70001, true, false},
        {"one byte over, chunked", 70001, false, false},
        {"far over, chunked", 3000000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        // The server may still be writing after the client gave up, so what
        // it writes from is its own.
        const auto body = std::make_shared<const std::string>(c.body_size, 'b');
        server().on("/f", [body, known = c.content_length](const auto&, httplib::Response& r) {
            if (known) {
                r.set_content(*body, "application/octet-stream");
                return;
            }
            r.set_chunked_content_provider(
                "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                    const std::size_t piece = std::min<std::size_t>(16384, body->size() - offset);
                    sink.write(body->data() + offset, piece);
                    if (offset + piece == body->size())
                        sink.done();
                    return true;
                });
        });
        const auto result = download_installer(
            record_for("/f"), [this](const download_event& e) { m_events.push_back(to_json(e)); },
            k_limit);
        if (c.fits) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->size(), c.body_size);
            EXPECT_EQ(m_events.back(), (json{{"event", "Finished"}}));
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "the update download is larger than the limit of 70000 bytes");
        EXPECT_EQ(result.error(), download_too_large_text(k_limit));
        const json finished = {{"event", "Finished"}};
        EXPECT_TRUE(m_events.empty() || m_events.back() != finished);
        if (c.content_length) {
            EXPECT_TRUE(m_events.empty()) << "refused on the Content-Length, before any piece";
        }
    }
}

struct pace_case {
    const char* name;
    download_pace pace;
    test::drip_pattern drip;
    std::size_t body_size;
    enum class outcome { whole, too_slow, too_long } expect;
};

// Test-sized paces: a window of a second or less, a floor of a fraction of
// one, so that each case ends in seconds.
const pace_case k_pace_cases[] = {
    {"drip_below_the_minimum_rate",
     {1024, std::chrono::milliseconds(1000), std::chrono::hours(1), 0},
     {4, std::chrono::milliseconds(200), true},
     4000,
     pace_case::outcome::too_slow},
    {"chunked_drip_below_the_minimum_rate",
     {1024, std::chrono::milliseconds(1000), std::chrono::hours(1), 0},
     {4, std::chrono::milliseconds(200), false},
     4000,
     pace_case::outcome::too_slow},
    {"steady_pace_past_the_bound_for_its_size",
     {1, std::chrono::milliseconds(1000), std::chrono::milliseconds(300), 1 << 20},
     {200, std::chrono::milliseconds(100), true},
     4000,
     pace_case::outcome::too_long},
    {"chunked_pace_past_the_bound_for_the_download_limit",
     {1, std::chrono::milliseconds(1000), std::chrono::milliseconds(300), 1 << 30},
     {200, std::chrono::milliseconds(100), false},
     4000,
     pace_case::outcome::too_long},
    {"slow_but_above_the_minimum_finishes",
     {10, std::chrono::milliseconds(300), std::chrono::hours(1), 1},
     {4, std::chrono::milliseconds(100), true},
     60,
     pace_case::outcome::whole},
};

class download_pace_cases : public installer_download,
                            public testing::WithParamInterface<pace_case> {};

// A server that keeps sending a few bytes before each idle limit would
// hold the download for good without these limits.
TEST_P(download_pace_cases, ends_a_download_slower_than_its_pace) {
    const auto& c = GetParam();
    const auto body = std::make_shared<const std::string>(c.body_size, 'd');
    server().on("/f", [body, drip = c.drip](const auto&, httplib::Response& r) {
        test::serve_dripping(r, body, drip);
    });
    constexpr std::uint64_t k_limit = 1 << 20;
    const auto result = download_installer(
        record_for("/f"), [this](const download_event& e) { m_events.push_back(to_json(e)); },
        k_limit, c.pace);
    if (c.expect == pace_case::outcome::whole) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->size(), c.body_size);
        return;
    }
    ASSERT_FALSE(result);
    ASSERT_FALSE(m_events.empty()) << "the pace is judged on pieces that came";
    EXPECT_NE(m_events.back(), (json{{"event", "Finished"}}));
    if (c.expect == pace_case::outcome::too_slow) {
        EXPECT_TRUE(result.error().starts_with("the update download is too slow: "))
            << result.error();
        EXPECT_TRUE(result.error().ends_with(" s, less than 1024 bytes a second"))
            << result.error();
        return;
    }
    const std::uint64_t size = c.drip.known_length ? c.body_size : k_limit;
    EXPECT_EQ(result.error(), download_too_long_text(download_time_bound(size, c.pace), size));
}

INSTANTIATE_TEST_SUITE_P(drips, download_pace_cases, testing::ValuesIn(k_pace_cases),
                         [](const testing::TestParamInfo<pace_case>& test_info) {
                             return test_info.param.name;
                         });

TEST(download_pace_texts, bound_and_failures) {
    const download_pace standard;
    const std::pair<std::uint64_t, std::chrono::milliseconds> bounds[] = {
        {0, std::chrono::minutes(10)},
        {4096, std::chrono::minutes(10) + std::chrono::seconds(1)},
        {50 << 20, std::chrono::minutes(10) + std::chrono::seconds(12800)},
        {2048, std::chrono::minutes(10) + std::chrono::milliseconds(500)},
    };
    for (const auto& [size, bound] : bounds) {
        EXPECT_EQ(download_time_bound(size, standard), bound) << size;
    }
    // No size part without a rate; no overflow for the largest size.
    EXPECT_EQ(
        download_time_bound(1000, {1024, std::chrono::seconds(60), std::chrono::seconds(5), 0}),
        std::chrono::seconds(5));
    EXPECT_GT(download_time_bound(UINT64_MAX, standard), std::chrono::hours(24 * 365));
    EXPECT_EQ(download_too_slow_text(40, std::chrono::milliseconds(60250), standard),
              "the update download is too slow: 40 bytes in 60.25 s, less than 1024 bytes a "
              "second");
    EXPECT_EQ(download_too_long_text(std::chrono::seconds(900), 1000000),
              "the update download took longer than 900 s, the bound for 1000000 bytes");
}

TEST_F(installer_download, transport_failure_is_reported) {
    update_record record;
    record.download_url = "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/f";
    const auto result = download_installer(record, {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("request to ")) << result.error();
}

// A signed installer is accepted only as the release its manifest offers:
// the signature's trusted comment names the product, the manifest's
// version and the file, as the release command writes it.
TEST_F(installer_download, the_signature_must_name_the_offered_release) {
    test::temp_folder keys;
    const auto signer = test::make_minisign_keys(keys.path(), "release");
    const std::string installer = "MZ" + std::string(5000, 'i');
    const auto file = keys.write("brenwick_1.0.2_x64-setup.exe", installer);
    server().on("/releases/brenwick_1.0.2_x64-setup.exe", [&](const auto&, httplib::Response& r) {
        r.set_content(installer, "application/octet-stream");
    });
    struct signed_case {
        const char* what;
        std::string comment;
        bool accepted;
    };
    const signed_case cases[] = {
        {"this release", "brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe", true},
        {"another version", "brenwick 1.0.3 brenwick_1.0.2_x64-setup.exe", false},
        {"an older release's file", "brenwick 1.0.1 brenwick_1.0.1_x64-setup.exe", false},
        {"another file", "brenwick 1.0.2 brenwick_1.0.2_amd64.deb", false},
        {"another product", "quillo 1.0.2 brenwick_1.0.2_x64-setup.exe", false},
        {"no product and version (minisign's own comment)",
         "timestamp:1765900000\tfile:brenwick_1.0.2_x64-setup.exe\thashed", false},
        {"a longer text that starts right", "brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe x", false},
    };
    auto record = record_for("/releases/brenwick_1.0.2_x64-setup.exe");
    record.raw_manifest = {{"version", "1.0.2"}};
    const std::string pubkey = test::base64_of_file(signer.public_key);
    for (const signed_case& c : cases) {
        SCOPED_TRACE(c.what);
        record.signature =
            test::base64_of_file(test::minisign_sign(signer, file, false, c.comment));
        const auto result = download_and_verify(record, pubkey, {});
        if (c.accepted) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(std::string(result->begin(), result->end()), installer);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      "the update's signature is not for this release: it names \"" + c.comment +
                          "\", the release is \"brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe\"");
        }
    }
}

// The signature is checked while the body arrives (a pre-hashed one) or
// once it is all here (a raw one): either way a body is accepted exactly
// when it is the signed file, whether it comes with a Content-Length (read
// into memory reserved for it) or in chunks (the memory grows meanwhile).
TEST_F(installer_download, the_signed_body_verifies_however_it_arrives) {
    test::temp_folder keys;
    const auto signer = test::make_minisign_keys(keys.path(), "release");
    const std::string comment = "brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe";
    std::string large(3u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 >> 5);
    std::string changed = large;
    changed.back() ^= 1;
    struct body_case {
        const char* what;
        std::string signed_bytes, served;
        bool chunked, legacy, accepted;
    };
    const body_case cases[] = {
        {"pre-hashed, with a length", large, large, false, false, true},
        {"pre-hashed, in chunks", large, large, true, false, true},
        {"raw, with a length", large, large, false, true, true},
        {"raw, in chunks", large, large, true, true, true},
        {"pre-hashed, empty", "", "", false, false, true},
        {"pre-hashed, last byte changed", large, changed, false, false, false},
        {"pre-hashed, in chunks, last byte changed", large, changed, true, false, false},
        {"raw, last byte changed", large, changed, false, true, false},
    };
    const std::string pubkey = test::base64_of_file(signer.public_key);
    auto record = record_for("/releases/brenwick_1.0.2_x64-setup.exe");
    record.raw_manifest = {{"version", "1.0.2"}};
    for (const body_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = keys.write("brenwick_1.0.2_x64-setup.exe", c.signed_bytes);
        record.signature =
            test::base64_of_file(test::minisign_sign(signer, file, c.legacy, comment));
        server().on("/releases/brenwick_1.0.2_x64-setup.exe", [&](const auto&,
                                                                  httplib::Response& r) {
            if (!c.chunked) {
                r.set_content(c.served, "application/octet-stream");
                return;
            }
            r.set_chunked_content_provider(
                "application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
                    const std::size_t n = std::min<std::size_t>(65521, c.served.size() - offset);
                    sink.write(c.served.data() + offset, n);
                    if (offset + n == c.served.size())
                        sink.done();
                    return true;
                });
        });
        const auto result = download_and_verify(record, pubkey, {});
        if (c.accepted) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(std::string(result->begin(), result->end()) == c.served);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "The signature verification failed");
        }
    }
}

TEST(release_comment, names_the_version_as_written_and_the_addresss_file) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://cdn.velmora.net/brenwick/brenwick_1.0.2_x64-setup.exe",
         "brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe"},
        // The release command percent-encodes the file's name.
        {"https://cdn.velmora.net/r/%EB%B8%8C%EB%A0%8C%EC%9C%85%20setup.exe",
         "brenwick 1.0.2 브렌윅 setup.exe"},
        {"https://cdn.velmora.net/r/setup.exe?token=a/b#x", "brenwick 1.0.2 setup.exe"},
        {"https://cdn.velmora.net/r/100%25.exe", "brenwick 1.0.2 100%.exe"},
        {"https://cdn.velmora.net/r/odd%2.exe", "brenwick 1.0.2 odd%2.exe"},
        {"https://cdn.velmora.net", "brenwick 1.0.2 "},
    };
    for (const auto& [address, comment] : cases)
        EXPECT_EQ(release_comment("1.0.2", address), comment) << address;
}

TEST(download_events, page_shapes) {
    EXPECT_EQ(to_json({download_event::kind::started, 12, 0}),
              (json{{"event", "Started"}, {"data", {{"contentLength", 12}}}}));
    EXPECT_EQ(to_json({download_event::kind::progress, std::nullopt, 4}),
              (json{{"event", "Progress"}, {"data", {{"chunkLength", 4}}}}));
    EXPECT_EQ(to_json({download_event::kind::finished, std::nullopt, 0}),
              (json{{"event", "Finished"}}));
}

}  // namespace
}  // namespace brenwick::updater
