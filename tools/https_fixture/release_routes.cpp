#include "tools/https_fixture/release_routes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "tests/unit/updater/support/commands.h"

namespace brenwick::fixture {
namespace {

namespace fs = std::filesystem;

// Names come from the client: one plain component, never a path.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct release_keys {
    std::map<std::string, test::minisign_keys> by_name;
    std::mutex signing;  // minisign runs one at a time
};

}  // namespace

void add_release_routes(test::https_server& server, const fs::path& folder) {
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "keys");
    auto keys = std::make_shared<release_keys>();
    for (const char* name : {"release", "foreign"}) {
        keys->by_name[name] = test::make_minisign_keys(folder / "keys", name);
    }
    const fs::path files = folder / "files";
    // A file as /file?name=NAME, or as /files/NAME (where the address ends
    // with the file's name, as a release's download address does).
    const auto serve_file = [files](const std::string& name, httplib::Response& response) {
        if (!plain_name(name) || !fs::is_regular_file(files / name)) {
            response.status = 404;
            return;
        }
        response.set_content(read_all(files / name), "application/octet-stream");
    };
    server.on("/file", [serve_file](const httplib::Request& request, httplib::Response& response) {
        serve_file(request.get_param_value("name"), response);
    });
    server.on("/files/*",
              [serve_file](const httplib::Request& request, httplib::Response& response) {
                  serve_file(request.path.substr(std::string_view("/files/").size()), response);
              });
    // As /files/NAME, but the first request for each NAME drips: 4 bytes
    // every 200 ms, as a failing line does; every later one is whole.
    auto dripped = std::make_shared<std::pair<std::mutex, std::set<std::string>>>();
    server.on("/drip-once/*", [files, dripped, serve_file](const httplib::Request& request,
                                                           httplib::Response& response) {
        const std::string name = request.path.substr(std::string_view("/drip-once/").size());
        bool first = false;
        {
            std::lock_guard lock(dripped->first);
            first = dripped->second.insert(name).second;
        }
        if (!first || !plain_name(name) || !fs::is_regular_file(files / name)) {
            serve_file(name, response);
            return;
        }
        test::serve_dripping(response, std::make_shared<const std::string>(read_all(files / name)),
                             {4, std::chrono::milliseconds(200), true});
    });
    // Signs a file with one of the fixture's keys and the trusted comment
    // `comment` (as the release command signs: "brenwick VERSION FILE").
    server.on("/sign", [files, keys](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        const auto key = keys->by_name.find(request.get_param_value("key"));
        if (!plain_name(name) || !fs::is_regular_file(files / name) || key == keys->by_name.end()) {
            response.status = 404;
            return;
        }
        std::lock_guard lock(keys->signing);
        const fs::path signature = test::minisign_sign(
            key->second, files / name, false,
            request.has_param("comment") ? request.get_param_value("comment") : "fixture");
        response.set_content(test::base64_of_file(signature), "text/plain");
    });
    server.on("/pubkey", [keys](const httplib::Request& request, httplib::Response& response) {
        const auto key = keys->by_name.find(request.get_param_value("key"));
        if (key == keys->by_name.end()) {
            response.status = 404;
            return;
        }
        response.set_content(test::base64_of_file(key->second.public_key), "text/plain");
    });
}

}  // namespace brenwick::fixture
