#include "tools/https_fixture/release_routes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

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
    server.on("/file", [files](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        if (!plain_name(name) || !fs::is_regular_file(files / name)) {
            response.status = 404;
            return;
        }
        response.set_content(read_all(files / name), "application/octet-stream");
    });
    server.on("/sign", [files, keys](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        const auto key = keys->by_name.find(request.get_param_value("key"));
        if (!plain_name(name) || !fs::is_regular_file(files / name) || key == keys->by_name.end()) {
            response.status = 404;
            return;
        }
        std::lock_guard lock(keys->signing);
        const fs::path signature = test::minisign_sign(key->second, files / name, false);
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
