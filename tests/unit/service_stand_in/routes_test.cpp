// The two sites served for real over TLS on loopback, checked with a client
// that trusts only the stand-in's own authority.
#include "routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "certificates.h"
#include "signing.h"

namespace brenwick::service {
namespace {

namespace fs = std::filesystem;

struct site {
    std::unique_ptr<httplib::SSLServer> server;
    int port = 0;
    std::thread thread;
};

class served_sites : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::random_device random;
        s_dir = fs::temp_directory_path() / ("service-routes-" + std::to_string(random()));
        fs::create_directories(s_dir);
        s_files = prepare_certificates(s_dir).value();
        s_release = prepare_update_release(s_dir).value();
        s_usage = std::make_unique<usage_records>(s_dir / "usage.log");
        s_context.usage = s_usage.get();
        s_context.release_dir = s_dir / "release";
        fs::create_directories(*s_context.release_dir);
        s_main = start(false);
        s_content = start(true);
    }

    static void TearDownTestSuite() {
        for (site* s : {&s_main, &s_content}) {
            s->server->stop();
            s->thread.join();
        }
        fs::remove_all(s_dir);
    }

    // Routes are added after the port is known, since documents carry it.
    static site start(bool content) {
        site s;
        s.server = std::make_unique<httplib::SSLServer>(s_files.server_cert.c_str(),
                                                        s_files.server_key.c_str());
        s.port = s.server->bind_to_any_port("127.0.0.1");
        if (content) {
            s_context.content_origin = "https://localhost:" + std::to_string(s.port);
            add_common_handlers(*s.server, "content", true);
            add_content_routes(*s.server, s_context);
            add_control_routes(*s.server, s_context);
        } else {
            add_common_handlers(*s.server, "main", false);
            add_main_routes(*s.server, s_context);
        }
        s.thread = std::thread([server = s.server.get()] { server->listen_after_bind(); });
        return s;
    }

    static std::unique_ptr<httplib::SSLClient> client(const site& s) {
        auto c = std::make_unique<httplib::SSLClient>("localhost", s.port);
        c->set_ca_cert_path(s_files.ca_cert.string());
        c->enable_server_certificate_verification(true);
        return c;
    }

    static inline fs::path s_dir;
    static inline certificate_files s_files;
    static inline update_release s_release;
    static inline service_state s_state;
    static inline std::unique_ptr<usage_records> s_usage;
    static inline route_context s_context{
        "https://localhost:47801", "", &s_state, nullptr, &s_release, std::nullopt, std::nullopt};
    static inline site s_main;
    static inline site s_content;
};

struct get_case {
    bool content;
    const char* target;
    int status;
    const char* type_prefix;  // "" = not checked
    const char* body_part;    // "" = not checked
};

const get_case k_gets[] = {
    {true, "/api/apps/tolvik/launcher/data.json", 200, "application/json", "\"categories\""},
    {true, "/api/apps/tolvik/launcher/notice.json", 200, "application/json", "\"startDate\""},
    {true, "/api/apps/sarnel/events?memNo=1001", 200, "application/json", "\"events\""},
    {true, "/api/apps/sarnel/events", 400, "application/json", "memNo"},
    {true, "/api/apps/tolvik/launcher/update.json", 204, "", ""},
    {true, "/download/brenwick-setup.exe", 200, "application/octet-stream", "MZ"},
    {true, "/tools/photo/", 200, "text/html", "photo.js"},
    {true, "/tools/photo/photo.js", 200, "text/javascript", "print_borderless"},
    {true, "/tools/hostcheck/", 200, "text/html", "check_host"},
    {true, "/apps/sarnel/?date=2026-12-16", 200, "text/html", "일정관리"},
    {true, "/static/icons/camera.png", 200, "image/png", "PNG"},
    {true, "/static/icons/garland.svg", 200, "image/svg+xml", "<svg"},
    {true, "/static/notice/banner.svg", 200, "image/svg+xml", "<svg"},
    {true, "/tools/photo", 301, "", ""},
    {true, "/tools/nothing/", 404, "", ""},
    {true, "/static/../certificates.cpp", 404, "", ""},
    {true, "/files/slow/worksheet.pdf?bytes=100", 200, "application/octet-stream",
     "brenwick stand-in worksheet"},
    {true, "/files/slow/.profile", 404, "", ""},
    {true, "/files/slow/", 404, "", ""},
    {false, "/login?appUrl=quillo://login", 200, "text/html", "name=\"memNo\""},
    {false, "/login?appUrl=https://evil.example/", 400, "text/html", ""},
    {false, "/login", 400, "text/html", ""},
    {false, "/login/complete?appUrl=https%3A%2F%2Fevil.example%2F&memNo=1", 400, "", ""},
};

TEST_F(served_sites, documents_pages_and_login_answer_as_listed) {
    for (const auto& c : k_gets) {
        auto http = client(c.content ? s_content : s_main);
        auto res = http->Get(c.target);
        ASSERT_TRUE(res) << c.target << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_TRUE(res->get_header_value("Content-Type").starts_with(c.type_prefix)) << c.target;
        EXPECT_NE(res->body.find(c.body_part), std::string::npos) << c.target;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), c.content ? "*" : "")
            << c.target;
    }
}

// The client library decodes Location values, so the exact encoding is read
// from the page's fallback link, which carries the same address.
// The slow files: as large as asked (within the limit), an attachment of
// the asked name, whole however slowly they are sent.
TEST_F(served_sites, slow_files_come_whole_as_attachments_of_the_asked_size) {
    struct file_case {
        const char* target;
        std::size_t size;
    };
    const file_case cases[] = {
        {"/files/slow/a.pdf", std::size_t{64} << 10},
        {"/files/slow/a.pdf?bytes=1", 1},
        {"/files/slow/a.pdf?bytes=99999999999", std::size_t{64} << 10},
        {"/files/slow/a.pdf?bytes=-5", std::size_t{64} << 10},
        {"/files/slow/a.pdf?bytes=20000000", std::size_t{8} << 20},
        {"/files/slow/a.pdf?bytes=1000&seconds=1", 1000},
    };
    for (const file_case& c : cases) {
        auto http = client(s_content);
        auto res = http->Get(c.target);
        ASSERT_TRUE(res) << c.target << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << c.target;
        EXPECT_EQ(res->body.size(), c.size) << c.target;
        EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"a.pdf\"")
            << c.target;
        EXPECT_TRUE(res->body.starts_with(std::string("brenwick stand-in worksheet\n")
                                              .substr(0, std::min<std::size_t>(c.size, 28))))
            << c.target;
    }
}

TEST_F(served_sites, login_completes_with_a_redirect_to_the_app_link) {
    auto http = client(s_main);
    http->set_url_encode(false);
    auto res = http->Get(
        "/login/"
        "complete?appUrl=quillo%3A%2F%2Flogin&memNo=1001&memName=%EA%B9%80+%ED%95%98%EB%8A%98");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    EXPECT_TRUE(
        res->get_header_value("Location").starts_with("quillo://login?memNo=1001&memName="));
    EXPECT_NE(res->body.find(
                  "href=\"quillo://login?memNo=1001&amp;memName=%EA%B9%80%20%ED%95%98%EB%8A%98\""),
              std::string::npos)
        << res->body;
}

TEST_F(served_sites, usage_records_are_kept_and_listed) {
    auto http = client(s_content);
    auto posted = http->Post("/api/apps/tolvik/launcher/usage",
                             R"({"memNo":"1","memName":"a","toolId":"x","toolName":"X"})",
                             "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto refused = http->Post("/api/apps/tolvik/launcher/usage", "nope", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    auto listed = http->Get("/_records");
    ASSERT_TRUE(listed);
    auto records = nlohmann::json::parse(listed->body)["usage"];
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["toolId"], "x");
}

TEST_F(served_sites, offered_update_points_at_the_signed_installer) {
    auto http = client(s_content);
    ASSERT_EQ(http->Post("/_control/update?version=1.2.0", "", "text/plain")->status, 200);
    auto res = http->Get("/api/apps/tolvik/launcher/update.json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto manifest = nlohmann::json::parse(res->body);
    EXPECT_EQ(manifest["version"], "1.2.0");
    EXPECT_EQ(manifest["url"], s_context.content_origin + "/download/brenwick-setup.exe");
    // Signed as a real release is, for the version offered.
    const std::string signature = read_file(s_dir / "brenwick-setup.exe.minisig").value();
    EXPECT_EQ(manifest["signature"], base64_encode(signature));
    EXPECT_NE(signature.find("\ntrusted comment: brenwick 1.2.0 brenwick-setup.exe\n"),
              std::string::npos)
        << signature;
    ASSERT_EQ(http->Post("/_control/update?version=1.3.0", "", "text/plain")->status, 200);
    auto later = http->Get("/api/apps/tolvik/launcher/update.json");
    ASSERT_TRUE(later);
    EXPECT_EQ(nlohmann::json::parse(later->body)["signature"],
              base64_encode(read_file(s_dir / "brenwick-setup.exe.minisig").value()));
    EXPECT_NE(nlohmann::json::parse(later->body)["signature"], manifest["signature"]);
    EXPECT_EQ(s_release.public_key_base64 + "\n", read_file(s_dir / "update-pubkey.txt").value());

    ASSERT_EQ(http->Post("/_control/update?installer=tampered", "", "text/plain")->status, 200);
    auto tampered = http->Get("/download/brenwick-setup.exe");
    ASSERT_TRUE(tampered);
    EXPECT_EQ(tampered->body.size(), s_release.installer.size());
    EXPECT_NE(tampered->body, s_release.installer);

    ASSERT_EQ(http->Post("/_control/update?version=&installer=good", "", "text/plain")->status,
              200);
    EXPECT_EQ(http->Get("/api/apps/tolvik/launcher/update.json")->status, 204);
}

TEST_F(served_sites, release_folder_serves_its_manifest_and_plain_named_files) {
    const fs::path release = *s_context.release_dir;
    auto write = [](const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    auto http = client(s_content);
    EXPECT_EQ(http->Get("/api/apps/tolvik/launcher/update.json")->status, 204);  // none yet
    write(release / "update.json", R"({"version":"1.0.2"})");
    write(release / "brenwick_1.0.2_amd64.deb", "!<arch>\n");
    write(s_dir / "outside.txt", "secret");
    EXPECT_EQ(http->Get("/api/apps/tolvik/launcher/update.json")->body, R"({"version":"1.0.2"})");
    EXPECT_EQ(http->Get("/releases/brenwick_1.0.2_amd64.deb")->body, "!<arch>\n");
    for (const char* path : {"/releases/missing.deb", "/releases/../outside.txt",
                             "/releases/%2E%2E%2Foutside.txt", "/releases/.hidden", "/releases/"}) {
        EXPECT_EQ(http->Get(path)->status, 404) << path;
    }
    // An offer made through the controls wins over the release.
    ASSERT_EQ(http->Post("/_control/update?version=1.2.0", "", "text/plain")->status, 200);
    EXPECT_NE(http->Get("/api/apps/tolvik/launcher/update.json")->body.find("1.2.0"),
              std::string::npos);
    ASSERT_EQ(http->Post("/_control/update?version=", "", "text/plain")->status, 200);
    fs::remove(release / "update.json");
}

TEST_F(served_sites, document_override_replaces_and_restores) {
    auto http = client(s_content);
    ASSERT_EQ(
        http->Put("/_control/document?name=notice.json", R"({"show":false})", "application/json")
            ->status,
        200);
    EXPECT_EQ(http->Get("/api/apps/tolvik/launcher/notice.json")->body, R"({"show":false})");
    ASSERT_EQ(http->Delete("/_control/document?name=notice.json")->status, 200);
    EXPECT_NE(http->Get("/api/apps/tolvik/launcher/notice.json")->body.find("\"show\":true"),
              std::string::npos);
    EXPECT_EQ(http->Put("/_control/document?name=../etc", "{}", "application/json")->status, 400);
}

}  // namespace
}  // namespace brenwick::service
