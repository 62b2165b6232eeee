/*
 * Runs the update check against a local test server and compares what it returns, and what it
 * asked for, with fixed expectations. A test first registers the server's answers, then builds a
 * config naming the endpoints in order, calls `check_for_update`, and looks at the result and
 * often at the recorded requests. The result has two layers: an error text, or an optional update
 * record that is empty when there is nothing to install. The remaining tests need no server: they
 * cover the default limits, the endpoint rules and variables, and the parsing of the caller's
 * options. Error texts are mostly compared whole, so rewording one in the updater means changing
 * it here too.
 */
#include "updater/check.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/unit/updater/network_fixture.h"
#include "updater/facility.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;
using test::network_test;

// A manifest without a `platforms` object: its `url` and `signature` stand at the top level. The
// notes are Korean to show that UTF-8 survives, and the date's fraction ends in zeros so that the
// record test can see it rewritten.
json manifest_with_version(const std::string& version) {
    return {{"version", version},
            {"notes", "고침"},
            {"pub_date", "2025-03-01T09:30:00.500+09:00"},
            {"url", "https://127.0.0.1/installer.exe"},
            {"signature", "c2ln"}};
}

class update_check : public network_test {
protected:
    void serve_status(const std::string& path, int status) {
        server().on(path, [status](const auto&, httplib::Response& r) { r.status = status; });
    }
    void serve_manifest(const std::string& path, const json& manifest) {
        // The handler runs after this function has returned, so it owns the dumped text; a
        // reference to `manifest` could dangle by then.
        server().on(path, [body = manifest.dump()](const auto&, httplib::Response& r) {
            serve_json(r, body);
        });
    }
};

// Status 204 is a successful "no update": the outer result holds a value and the optional inside
// it is empty. The second endpoint offers 9.0.0, so going on to it would show both in the result
// and in the request count.
TEST_F(update_check, no_content_ends_the_check_before_later_endpoints) {
    serve_status("/a", 204);
    serve_manifest("/b", manifest_with_version("9.0.0"));
    const auto result = check_for_update(config({server().url("/a"), server().url("/b")}), {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(*result);
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(server().requests()[0].path, "/a");
}

// The text names no status, so a 404 and a 500 look the same to the caller when no endpoint gave
// anything better.
TEST_F(update_check, error_statuses_only_give_the_no_release_text) {
    for (const int status : {404, 500}) {
        serve_status("/m", status);
        const auto result = check_for_update(config({server().url("/m")}), {});
        ASSERT_FALSE(result) << status;
        EXPECT_EQ(result.error(), "Could not fetch a valid release JSON from the remote");
    }
}

// Nothing should be listening on the port, so the connection itself fails. Only the start of the
// text is compared, because what follows the colon describes the transport's own failure.
TEST_F(update_check, unreachable_server_gives_the_transport_error) {
    const std::string address = "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/m";
    const auto result = check_for_update(config({address}), {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("request to " + address + " failed: "))
        << result.error();
}

TEST_F(update_check, untrusted_certificate_is_a_transport_error) {
    serve_manifest("/m", manifest_with_version("9.0.0"));
    // The config is otherwise the one that works in the other tests. Without the extra CA file the
    // server's certificate has no trusted issuer, so the valid manifest behind it must not be
    // accepted.
    auto c = config({server().url("/m")});
    c.extra_ca_file.clear();
    const auto result = check_for_update(c, {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("request to ")) << result.error();
    EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
}

// Broken JSON stops the check at once, unlike an error status or an unreachable server: the good
// manifest at the second endpoint is not asked for. The byte position counts from 1: after `{` the
// parser takes `n` for the start of `null` and fails at `o`, which is byte 3.
TEST_F(update_check, body_that_is_not_json_ends_the_check) {
    server().on("/a", [](const auto&, httplib::Response& r) { serve_json(r, "{not json"); });
    serve_manifest("/b", manifest_with_version("9.0.0"));
    const auto result = check_for_update(config({server().url("/a"), server().url("/b")}), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the update manifest is not valid JSON (near byte 3)");
    EXPECT_EQ(server().requests().size(), 1u);
}

// A known length can be refused from the header alone, while a chunked answer announces no size
// and its limit can only be noticed as the body arrives. Both ways of sending therefore get a case
// on each side of the limit.
struct manifest_limit_case {
    std::string name;
    std::size_t padding;  // bytes of notes that make the manifest larger
    bool content_length;  // sent with a Content-Length, else chunked
    bool fits;
};

TEST_F(update_check, manifest_past_the_limit_fails_with_the_limit_in_the_text) {
    // Against the limit of 1024 bytes set below, 10 bytes of notes give a manifest of under 200
    // bytes, while 5000 bytes of notes exceed the limit on their own.
    const std::vector<manifest_limit_case> cases{
        {"small, known length", 10, true, true},
        {"small, chunked", 10, false, true},
        {"large, known length", 5000, true, false},
        {"large, chunked", 5000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = manifest_with_version("9.0.0");
        manifest["notes"] = std::string(c.padding, 'n');
        // The server may still be writing after the client gave up, so what
        // it writes from is its own.
        const auto body = std::make_shared<const std::string>(manifest.dump());
        server().on("/m", [body, known = c.content_length](const auto&, httplib::Response& r) {
            if (known) {
                serve_json(r, *body);
                return;
            }
            // A content provider without a length makes httplib send the body chunked, with no
            // Content-Length header.
            r.set_chunked_content_provider("application/json",
                                           [body](std::size_t, httplib::DataSink& sink) {
                                               sink.write(body->data(), body->size());
                                               // Marks the end of the body; without it httplib
                                               // would call the provider again and the text would
                                               // be sent repeatedly. Returning true says that the
                                               // transfer has not failed.
                                               sink.done();
                                               return true;
                                           });
        });
        auto settings = config({server().url("/m")});
        // Far below the default of 1 MiB, so that a body of some 5000 bytes is enough to pass it.
        settings.max_manifest_bytes = 1024;
        const auto result = check_for_update(settings, {});
        if (c.fits) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(*result);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "the update manifest is larger than the limit of 1024 bytes");
    }
}

// Pins the limits a config has when nobody sets them: 1 MiB for the manifest and 512 MiB for the
// download. The latter is 536870912, which still fits a 32-bit unsigned product.
TEST(update_check_settings, default_limits) {
    const updater_config settings;
    EXPECT_EQ(settings.max_manifest_bytes, 1024u * 1024u);
    EXPECT_EQ(settings.max_download_bytes, 512u * 1024u * 1024u);
}

struct version_case {
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores; hence `v_prefixed` and not "v-prefixed".
    const char* name;
    const char* offered;
    const char* expected;  // empty: no update
};

// TEST_P needs a fixture with a parameter; deriving from `update_check` as well keeps the server
// helpers available to it.
class update_check_versions : public update_check,
                              public testing::WithParamInterface<version_case> {};

// The offers are weighed against the current version 1.0.1 by semantic version order, where a
// pre-release comes before its release. So 1.0.1-beta is older than 1.0.1 and gives no update,
// while 1.0.2-beta is newer and does. A leading `v` is accepted but missing from the record's
// version.
TEST_P(update_check_versions, decides_by_precedence) {
    serve_manifest("/m", manifest_with_version(GetParam().offered));
    const auto result = check_for_update(config({server().url("/m")}), {});
    ASSERT_TRUE(result) << result.error();
    if (std::string(GetParam().expected).empty()) {
        EXPECT_FALSE(*result);
    } else {
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->version, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    offers, update_check_versions,
    testing::Values(version_case{"same", "1.0.1", ""},
                    version_case{"v_prefixed", "v1.0.2", "1.0.2"},
                    version_case{"newer_pre_release", "1.0.2-beta", "1.0.2-beta"},
                    version_case{"pre_release_of_current", "1.0.1-beta", ""},
                    version_case{"older", "1.0.0", ""}),
    [](const testing::TestParamInfo<version_case>& test_info) { return test_info.param.name; });

// The same offer of 1.0.0 gives no update without the option, as the case `older` above shows.
TEST_F(update_check, allow_downgrades_takes_any_other_version) {
    serve_manifest("/m", manifest_with_version("1.0.0"));
    check_options options;
    options.allow_downgrades = true;
    const auto result = check_for_update(config({server().url("/m")}), options);
    // The order matters: the optional may be read only once the outer result is known to hold a
    // value.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->version, "1.0.0");
}

TEST_F(update_check, record_carries_the_manifest_and_the_requests_settings) {
    const json manifest = manifest_with_version("1.0.2");
    serve_manifest("/m", manifest);
    check_options options;
    options.headers = {{"X-Channel", "beta"}};
    const auto result = check_for_update(config({server().url("/m")}), options);
    ASSERT_TRUE(result && *result);
    // The first star opens the expected, the second the optional. The reference points into
    // `result`, which has to outlive it.
    const auto& record = **result;
    EXPECT_EQ(record.current_version, "1.0.1");
    // The date is parsed and written anew, not copied: the fraction .500 comes back as .5, while
    // the offset +09:00 is kept and not converted to UTC.
    EXPECT_EQ(record.date, "2025-03-01T09:30:00.5+09:00");
    EXPECT_EQ(record.notes, "고침");
    EXPECT_EQ(record.raw_manifest, manifest);
    EXPECT_EQ(record.download_url, "https://127.0.0.1/installer.exe");
    EXPECT_EQ(record.signature, "c2ln");
    // Just the caller's header is stored; the default `accept` and `user-agent`, which the request
    // below did carry, are not part of the record's list.
    EXPECT_EQ(record.http.headers, (header_list{{"X-Channel", "beta"}}));

    // With no recorded request, `at` throws and the test fails, where an index would read past the
    // end.
    const auto seen = server().requests().at(0);
    EXPECT_EQ(seen.headers.at("accept"), "application/json");
    EXPECT_EQ(seen.headers.at("user-agent"), "brenwick-updater/" BRENWICK_BUILD_VERSION);
    EXPECT_EQ(seen.headers.at("x-channel"), "beta");
}

TEST_F(update_check, callers_accept_header_replaces_the_default) {
    // An answer without a body is enough, since only the request's headers matter here.
    serve_status("/m", 204);
    check_options options;
    options.headers = {{"accept", "text/plain"}};
    ASSERT_TRUE(check_for_update(config({server().url("/m")}), options));
    EXPECT_EQ(server().requests().at(0).headers.at("accept"), "text/plain");
}

// The first manifest has no `url`, and the 500 after it would by itself give the general
// no-release text. The more telling error of the first endpoint has to win.
TEST_F(update_check, manifest_failure_is_remembered_past_error_statuses) {
    serve_manifest("/a", {{"version", "1.0.2"}, {"signature", "s"}});
    serve_status("/b", 500);
    const auto result = check_for_update(config({server().url("/a"), server().url("/b")}), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the `url` field was not set on the updater response");
}

// An unreachable endpoint does not end the check, and its error must not outlive a later success:
// the result is the update from the second endpoint.
TEST_F(update_check, later_manifest_clears_an_earlier_transport_error) {
    serve_manifest("/m", manifest_with_version("1.0.2"));
    const std::string dead = "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/m";
    const auto result = check_for_update(config({dead, server().url("/m")}), {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(*result);
}

// With no installer kind known, the only key looked for is the plain `windows-x86_64`. An entry
// for one kind of installer, here nsis, is not taken in its place, and the error lists the keys
// that were tried.
TEST_F(update_check, platform_keys_with_installer_kind_unset) {
    const json only_nsis = {
        {"version", "1.0.2"},
        {"platforms",
         {{"windows-x86_64-nsis", {{"url", "https://127.0.0.1/a.exe"}, {"signature", "s"}}}}}};
    serve_manifest("/m", only_nsis);
    auto c = config({server().url("/m")});
    // Set by hand so that the keys looked for are the same on whichever system the test runs.
    c.os_name = "windows";
    const auto refused = check_for_update(c, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "none of the fallback platforms [\"windows-x86_64\"] was found in the update "
              "manifest's `platforms` object");

    json plain = only_nsis;
    // The nsis entry stays in the manifest, so the key and the b.exe address below show which of
    // the two entries was picked.
    plain["platforms"]["windows-x86_64"] = {{"url", "https://127.0.0.1/b.exe"}, {"signature", "t"}};
    serve_manifest("/m", plain);
    const auto taken = check_for_update(c, {});
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ((*taken)->target_key, "windows-x86_64");
    EXPECT_EQ((*taken)->download_url, "https://127.0.0.1/b.exe");
}

TEST_F(update_check, endpoint_variables_are_filled_in) {
    // The server matches the decoded path, so the route is written with a plain `+`, while the
    // recorded target further down keeps the `%2B` that was sent. The last part is `unknown`
    // because the config names no installer kind.
    serve_status("/u/1.0.1+b/linux/x86_64/unknown", 204);
    const auto endpoints = checked_endpoints(
        {server().url("/u/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}")});
    ASSERT_TRUE(endpoints) << endpoints.error();
    auto c = config(*endpoints);
    c.current_version = "1.0.1+b";
    c.os_name = "linux";
    ASSERT_TRUE(check_for_update(c, {}));
    EXPECT_EQ(server().requests().at(0).target, "/u/1.0.1%2Bb/linux/x86_64/unknown");
}

// Braces count as a variable whether written plainly or as %7B and %7D, the form they take once a
// URL has been encoded. In the version, `é` becomes its two UTF-8 bytes %C3%A9 and the control
// character becomes %01, while digits, dots and the hyphen stay as they are.
TEST(endpoint_variables, both_forms_and_version_encoding) {
    EXPECT_EQ(substitute_endpoint_variables(
                  "https://h/%7B%7Bcurrent_version%7D%7D/{{target}}/{{arch}}/{{bundle_type}}",
                  "1.0.1-é\x01", "windows", "x86_64", "nsis"),
              "https://h/1.0.1-%C3%A9%01/windows/x86_64/nsis");
}

TEST(update_check_settings, empty_endpoint_list) {
    updater_config c;
    c.current_version = "1.0.1";
    const auto result = check_for_update(c, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Updater does not have any endpoints set.");
}

// One plain http address refuses the whole list, even though the https address before it is
// acceptable by itself.
TEST(update_check_settings, endpoints_must_use_https) {
    const auto refused = checked_endpoints({"https://a.example/u.json", "http://b.example/u.json"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "The configured updater endpoint must use a secure protocol like `https`.");
    EXPECT_TRUE(checked_endpoints({"https://a.example/u.json"}));
}

struct options_case {
    const char* name;
    json options;
    const char* error;  // empty: accepted
};

class check_options_parsing : public testing::TestWithParam<options_case> {};

// When an error is expected the whole text is compared, so it must name the right option and not
// merely report a failure.
TEST_P(check_options_parsing, accepts_or_rejects) {
    const auto parsed = parse_check_options(GetParam().options);
    if (std::string(GetParam().error).empty()) {
        EXPECT_TRUE(parsed) << parsed.error();
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), GetParam().error);
    }
}

// JSON null counts as no options. Headers may be an object or a list of pairs; the pairs are
// spelled with `json::array` because nlohmann's json would read a bare list of text pairs as an
// object. Values are not converted: the number 1 is neither a header text nor `true`. The line
// break in "1\r\nX-Injected: 2" would start a second header line in the request, so the value is
// refused, not trimmed.
INSTANTIATE_TEST_SUITE_P(
    cases, check_options_parsing,
    testing::Values(
        options_case{"null", nullptr, ""}, options_case{"empty", json::object(), ""},
        options_case{
            "all_set", {{"headers", {{"X-A", "1"}}}, {"timeout", 500}, {"target", "t"}}, ""},
        options_case{"header_pairs", {{"headers", json::array({json::array({"X-A", "1"})})}}, ""},
        options_case{"not_an_object", json::array(), "the check options must be an object"},
        options_case{"header_pair_of_three",
                     {{"headers", json::array({json::array({"X-A", "1", "2"})})}},
                     "each entry of `headers` in the check options must be a [name, value] pair"},
        options_case{"header_value_not_text",
                     {{"headers", {{"X-A", 1}}}},
                     "`headers` in the check options must map names to texts"},
        options_case{"headers_text",
                     {{"headers", "X-A: 1"}},
                     "`headers` in the check options must be an object or a list"},
        options_case{
            "proxy_not_text", {{"proxy", 8080}}, "`proxy` in the check options must be a text"},
        options_case{"negative_timeout",
                     {{"timeout", -1}},
                     "`timeout` in the check options must be a number of milliseconds, 0 or more"},
        options_case{"header_injection",
                     {{"headers", {{"X-A", "1\r\nX-Injected: 2"}}}},
                     "the value of header `X-A` holds a line break or NUL character"},
        options_case{"bad_header_name",
                     {{"headers", {{"Bad Name", "1"}}}},
                     "the header name `Bad Name` has characters a header name cannot hold"},
        options_case{"timeout_text",
                     {{"timeout", "soon"}},
                     "`timeout` in the check options must be a number of milliseconds, 0 or more"},
        options_case{"downgrades_number",
                     {{"allowDowngrades", 1}},
                     "`allowDowngrades` in the check options must be true or false"}),
    [](const testing::TestParamInfo<options_case>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brenwick::updater
