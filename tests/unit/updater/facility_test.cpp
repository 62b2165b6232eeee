/*
 * Runs an update from the manifest check to the start of its installer through the two callbacks
 * that make_updater_hooks returns, over HTTP served locally, with recorders in place of the
 * program start and the exit. A test sets the fixture's fields, serves a manifest and then builds
 * the hooks; manifest and configuration copy their values at that moment, so later changes do not
 * reach them. A check answers with a record id, which the install request takes. Both wrappers
 * block until the responder is called, so a test reads the recorded fields after the answer, under
 * the mutex the recorders use.
 */
#include "updater/facility.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>

#include "tests/unit/updater/network_fixture.h"
#include "tests/unit/updater/support/commands.h"

namespace brenwick::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The whole facility against the local server: a manifest, an installer
// signed by the minisign command, and recorders for the start and the exit.
class updater_facility : public test::network_test {
protected:
    void SetUp() override {
        // The base comes first because server() is used below, and the keys come before publish(),
        // which signs with them.
        network_test::SetUp();
        m_signing_keys = test::make_minisign_keys(m_keys.path(), "release");
        m_pubkey = test::base64_of_file(m_signing_keys.public_key);
        // The leading MZ is what lets the content pass as an NSIS installer. At 2 + 70,000 =
        // 70,002 bytes it is also well over the 1000-byte limit that one test sets.
        publish("MZ" + std::string(70000, 'i'));
        // The handler reads m_installer when a request arrives, not now, so a test can change the
        // bytes after they were signed.
        server().on("/installer.exe", [this](const auto&, httplib::Response& r) {
            r.set_content(m_installer, "application/octet-stream");
        });
    }

    // Serves `content` as the installer, signed with the release key.
    void publish(const std::string& content) {
        // A test that publishes other content must do so before serve_manifest(), which copies
        // m_signature as it stands then.
        m_installer = content;
        const auto file = m_keys.write("installer.exe", m_installer);
        m_signature = test::base64_of_file(
            test::minisign_sign(m_signing_keys, file, false, "brenwick 1.0.2 installer.exe"));
    }

    void serve_manifest(const std::string& installer_path) {
        // The signature goes in whatever the path is, so a test can point the update at a handler
        // of its own and still serve bytes that verify.
        const json manifest = {{"version", "1.0.2"},
                               {"url", server().url(installer_path)},
                               {"signature", m_signature}};
        // The text is built once and owned by the handler; it does not refer back to the local
        // `manifest`, which is gone when the request comes.
        server().on("/update.json", [body = manifest.dump()](const auto&, httplib::Response& r) {
            serve_json(r, body);
        });
    }

    // The recorders capture `this`, so the returned hooks must not outlive the fixture.
    bridge::updater_hooks hooks(std::uint64_t max_download_bytes = k_default_max_download_bytes) {
        auto c = config({m_endpoint.empty() ? server().url("/update.json") : m_endpoint});
        c.max_download_bytes = max_download_bytes;
        c.idle_limit = m_idle_limit;
        c.pace = m_pace;
        c.pubkey = m_pubkey;
        c.os_name = "windows";  // the installer served is an NSIS one
        c.program_args = {"quillo://login?memNo=7"};
        // Reports success without starting anything, which lets the install go on to the exit
        // hook. The lock covers a call from a thread other than the test's.
        c.hooks.open =
            [this](const fs::path& program,
                   const std::vector<std::string>& args) -> std::expected<void, std::string> {
            std::lock_guard guard(m_lock);
            ++m_starts;
            m_started = program;
            m_started_args = args;
            return {};
        };
        // Returns, where a real exit would end the test program. The status stays empty until an
        // exit is requested, which is how the tests tell that the program keeps running.
        c.hooks.exit = [this](int status) {
            std::lock_guard guard(m_lock);
            m_exit_status = status;
        };
        return make_updater_hooks(std::move(c));
    }

    static bridge::result check(const bridge::updater_hooks& h, json options = nullptr) {
        // The responder holds this local by reference, which works because get() below keeps the
        // frame alive until the answer is set. The responder may be called once: a second
        // set_value would throw.
        std::promise<bridge::result> answer;
        h.check(std::move(options), [&](bridge::result r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    // Each call has its own promise, so two threads can be in here at once, as the test of a
    // second install needs. Events of successive calls pile up in m_events, which is not cleared.
    bridge::result download_and_install(const bridge::updater_hooks& h, std::uint64_t rid) {
        std::promise<bridge::result> answer;
        h.download_and_install(
            rid,
            [this](json event) {
                std::lock_guard guard(m_lock);
                m_events.push_back(std::move(event));
            },
            [&](bridge::result r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    std::string m_endpoint;  // empty: the local server's manifest
    std::chrono::milliseconds m_idle_limit = k_default_idle_limit;
    download_pace m_pace;
    // Keys and signed files go here and not into folder(), which several tests expect to find
    // empty after a refused install.
    test::temp_folder m_keys;
    test::minisign_keys m_signing_keys;
    std::string m_installer, m_signature, m_pubkey;
    // Guards what the callbacks write: m_started, m_starts, m_started_args, m_exit_status and
    // m_events. It must not be held while an install is awaited, since the recorders would block
    // on it and the answer would not come.
    std::mutex m_lock;
    std::optional<fs::path> m_started;
    // A count, because m_started keeps just the last program and would not show a second start.
    int m_starts = 0;
    std::vector<std::string> m_started_args;
    std::optional<int> m_exit_status;
    std::vector<json> m_events;
};

TEST_F(updater_facility, check_then_install_starts_the_installer_and_ends) {
    serve_manifest("/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["available"], true);
    EXPECT_EQ((*answer)["version"], "1.0.2");
    EXPECT_EQ((*answer)["currentVersion"], "1.0.1");
    // The manifest served has neither a date nor notes, and the answer gives null for both.
    EXPECT_EQ((*answer)["date"], nullptr);
    EXPECT_EQ((*answer)["notes"], nullptr);
    EXPECT_EQ((*answer)["rawManifest"]["version"], "1.0.2");

    const auto installed = download_and_install(h, (*answer)["rid"].get<std::uint64_t>());
    ASSERT_TRUE(installed) << installed.error();
    std::lock_guard guard(m_lock);
    ASSERT_TRUE(m_started);
    EXPECT_EQ(m_started->filename(), "브렌윅-1.0.2-installer.exe");
    EXPECT_EQ(test::read_file(*m_started), m_installer);
    // The address from program_args arrives wrapped in double quotes, as the last argument after
    // the installer's own switches.
    EXPECT_EQ(m_started_args.back(), "\"quillo://login?memNo=7\"");
    EXPECT_EQ(m_exit_status, 0);
    EXPECT_EQ(m_events.front()["event"], "Started");
    EXPECT_EQ(m_events.front()["data"]["contentLength"], m_installer.size());
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(m_events.back(), (json{{"event", "Finished"}}));
}

TEST_F(updater_facility, a_second_install_while_one_runs_is_refused_and_one_installer_starts) {
    // The installer's download waits until the second request has been answered.
    std::promise<void> entered, release;
    // A shared future, so the handler can wait on a copy of its own. `entered` can be set once: a
    // second download reaching the handler would throw there.
    auto released = release.get_future().share();
    server().on("/slow/installer.exe", [&, released](const auto&, httplib::Response& r) {
        entered.set_value();
        released.wait();
        r.set_content(m_installer, "application/octet-stream");
    });
    serve_manifest("/slow/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto rid = (*answer)["rid"].get<std::uint64_t>();
    // The same record and a second record of the same update alike.
    const auto other = check(h);
    ASSERT_TRUE(other) << other.error();

    // On a thread of its own, because the call blocks until its answer and that answer waits for
    // `release`.
    auto first = std::async(std::launch::async, [&] { return download_and_install(h, rid); });
    // Without this wait, one of the requests below could arrive first and become the install that
    // runs.
    entered.get_future().wait();
    // Two different record ids get the same refusal, so one running install blocks the whole
    // facility and not just its own record.
    for (const auto second_rid : {rid, (*other)["rid"].get<std::uint64_t>()}) {
        const auto second = download_and_install(h, second_rid);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "an update is already being downloaded and installed");
    }
    // Set after both refusals are in, so the first install was still running when they were given.
    release.set_value();
    const auto installed = first.get();
    ASSERT_TRUE(installed) << installed.error();
    std::lock_guard guard(m_lock);
    EXPECT_EQ(m_starts, 1);
}

// Takes connections (the system completes them) and never says a word,
// not even its part of the TLS handshake, as a proxy that holds them does.
class silent_listener {
public:
    silent_listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one, which getsockname reads back
        // below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The calls run left to right and stop at the first failure. The port is known after bind,
        // and listen is enough for clients to connect although accept is not called.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen on the loopback address");
        }
        m_port = ntohs(address.sin_port);
    }
    ~silent_listener() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    silent_listener(const silent_listener&) = delete;
    silent_listener& operator=(const silent_listener&) = delete;
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// No time limit from the page: only the idle limit ends a transfer that
// makes no progress, and the next attempt runs.
TEST_F(updater_facility, a_stalled_server_fails_within_the_idle_limit_and_the_next_attempt_runs) {
    // Set before hooks() copies it; this is the "1 s" in both error texts below.
    m_idle_limit = std::chrono::seconds(1);
    {
        silent_listener silent;
        m_endpoint = silent.url("/update.json");
        const auto answer = check(hooks());
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error().find("failed: no answer for 1 s ("), std::string::npos)
            << answer.error();
    }
    // Empty again, so the next hooks() asks the local server for its manifest.
    m_endpoint.clear();

    // The installer's server takes the request and then holds its answer.
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> held{0};
    server().on("/held/installer.exe", [&, released](const auto&, httplib::Response& r) {
        // The first request sees 0 and is held; the second sees 1 and is answered at once. The 30
        // s bound lets the handler return by itself, and is far longer than the client's idle
        // limit of 1 s.
        if (held++ == 0)
            released.wait_for(std::chrono::seconds(30));
        r.set_content(m_installer, "application/octet-stream");
    });
    serve_manifest("/held/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto rid = (*answer)["rid"].get<std::uint64_t>();
    // The same record id serves both attempts: a failed install does not use it up.
    const auto stalled = download_and_install(h, rid);
    ASSERT_FALSE(stalled);
    EXPECT_TRUE(stalled.error().starts_with("request to " + server().url("/held/installer.exe") +
                                            " failed: no answer for 1 s ("))
        << stalled.error();
    release.set_value();

    const auto installed = download_and_install(h, rid);
    ASSERT_TRUE(installed) << installed.error();
    std::lock_guard guard(m_lock);
    EXPECT_EQ(m_starts, 1);
}

// A server that drips a few bytes before each idle limit: the download
// fails within its pace's window, and the next attempt downloads and
// installs.
TEST_F(updater_facility, a_dripping_download_fails_within_its_pace_and_the_next_attempt_installs) {
    // The idle limit keeps its default in this test, so the pace is what has to end the transfer.
    m_pace = {1024, std::chrono::milliseconds(1000), std::chrono::hours(1), 0};
    // A constant shared copy, so the dripped response depends neither on the handler's frame nor
    // on m_installer.
    const auto dripped = std::make_shared<const std::string>(m_installer);
    std::atomic<int> served{0};
    server().on("/drip/installer.exe", [&, dripped](const auto&, httplib::Response& r) {
        // As the counter goes from 0 to 1, the first attempt gets the drip and the second the
        // whole installer.
        if (served++ == 0) {
            test::serve_dripping(r, dripped, {4, std::chrono::milliseconds(200), true});
            return;
        }
        r.set_content(m_installer, "application/octet-stream");
    });
    serve_manifest("/drip/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto rid = (*answer)["rid"].get<std::uint64_t>();
    const auto dripping = download_and_install(h, rid);
    ASSERT_FALSE(dripping);
    EXPECT_TRUE(dripping.error().starts_with("the update download is too slow: "))
        << dripping.error();
    {
        // The block releases the lock before the next install, whose recorders need it.
        std::lock_guard guard(m_lock);
        EXPECT_EQ(m_starts, 0);
    }

    const auto installed = download_and_install(h, rid);
    ASSERT_TRUE(installed) << installed.error();
    std::lock_guard guard(m_lock);
    EXPECT_EQ(m_starts, 1);
    // The started file holds the full installer, with nothing left over from the bytes that
    // dripped in before.
    EXPECT_EQ(test::read_file(*m_started), m_installer);
}

TEST_F(updater_facility, a_failed_install_lets_the_next_request_run) {
    serve_manifest("/missing.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto rid = (*answer)["rid"].get<std::uint64_t>();
    // The second round must meet the same 404. Were the running state not cleared after a failure,
    // it would be told that an update is already being installed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto installed = download_and_install(h, rid);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), "Download request failed with status: 404 Not Found");
    }
}

TEST_F(updater_facility, download_past_the_configured_limit_starts_nothing) {
    serve_manifest("/installer.exe");
    const auto h = hooks(1000);
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto installed = download_and_install(h, (*answer)["rid"].get<std::uint64_t>());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "the update download is larger than the limit of 1000 bytes");
    std::lock_guard guard(m_lock);
    EXPECT_EQ(m_starts, 0);
    EXPECT_FALSE(m_exit_status);
}

TEST_F(updater_facility, missing_download_writes_nothing) {
    serve_manifest("/missing.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto installed = download_and_install(h, (*answer)["rid"].get<std::uint64_t>());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Download request failed with status: 404 Not Found");
    EXPECT_TRUE(fs::is_empty(folder().path()));
    // Not even a Started event is sent for a response refused by its status.
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(m_exit_status);
}

TEST_F(updater_facility, tampered_installer_is_not_started) {
    serve_manifest("/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    // Index 100 held an 'i'. Size and leading MZ stay the same, so the signature is the one check
    // that can notice the change.
    m_installer[100] = 'j';
    const auto installed = download_and_install(h, (*answer)["rid"].get<std::uint64_t>());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "The signature verification failed");
    EXPECT_TRUE(fs::is_empty(folder().path()));
    EXPECT_FALSE(m_started);
}

TEST_F(updater_facility, signed_file_that_is_no_installer_is_refused) {
    // Published again before the manifest is served, so the signature fits this text and the
    // refusal comes from the format check.
    publish("#!/bin/sh\necho not an installer\n");
    serve_manifest("/installer.exe");
    const auto h = hooks();
    const auto answer = check(h);
    ASSERT_TRUE(answer) << answer.error();
    const auto installed = download_and_install(h, (*answer)["rid"].get<std::uint64_t>());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "invalid updater binary format");
    EXPECT_TRUE(fs::is_empty(folder().path()));
    EXPECT_FALSE(m_started);
}

TEST_F(updater_facility, no_update_answers_null) {
    // Status 204 means there is no update: the check succeeds with null and does not report an
    // error.
    server().on("/update.json", [](const auto&, httplib::Response& r) { r.status = 204; });
    const auto answer = check(hooks());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
}

TEST_F(updater_facility, failures_reach_the_responder_as_text) {
    // No manifest is served here, since both requests fail on the values they are given.
    const auto h = hooks();
    const auto bad_options = check(h, json{{"timeout", "soon"}});
    ASSERT_FALSE(bad_options);
    EXPECT_EQ(bad_options.error(),
              "`timeout` in the check options must be a number of milliseconds, 0 or more");
    const auto unknown = download_and_install(h, 999);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown update record 999");
}

}  // namespace
}  // namespace brenwick::updater
