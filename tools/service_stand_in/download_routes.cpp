// Files the stand-in's tools offer for download, served slowly when asked,
// so that a test can act while a download is still running (close the
// launcher, for one): GET /files/slow/<name>?seconds=S&bytes=N sends N
// bytes (64 KiB unless asked; at most 8 MiB) as an attachment named
// <name>, spread evenly over S seconds (none unless asked; at most 120).
// It stops early when the client goes away.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "routes.h"

namespace brenwick::service {
namespace {

constexpr std::size_t k_pieces = 20;

std::size_t number_or(const httplib::Request& req, const char* name, std::size_t fallback,
                      std::size_t most) {
    const std::string text = req.get_param_value(name);
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    return std::min<std::size_t>(std::stoul(text), most);
}

// The file's bytes: a worksheet's text line again and again, cut to size.
std::string worksheet_bytes(std::size_t size) {
    const std::string line = "brenwick stand-in worksheet\n";
    std::string bytes;
    bytes.reserve(size + line.size());
    while (bytes.size() < size) bytes += line;
    bytes.resize(size);
    return bytes;
}

void serve_slow_file(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    const std::size_t size = number_or(req, "bytes", std::size_t{64} << 10, std::size_t{8} << 20);
    const std::size_t seconds = number_or(req, "seconds", 0, 120);
    const auto pause = std::chrono::milliseconds(seconds * 1000 / k_pieces);
    const std::size_t piece = std::max<std::size_t>(1, (size + k_pieces - 1) / k_pieces);
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content_provider(size, "application/octet-stream",
                             [bytes = worksheet_bytes(size), pause, piece](
                                 std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The first piece goes at once: the download has started.
                                 if (offset > 0)
                                     std::this_thread::sleep_for(pause);
                                 if (!sink.is_writable())
                                     return false;
                                 const std::size_t length = std::min(piece, bytes.size() - offset);
                                 return sink.write(bytes.data() + offset, length);
                             });
}

}  // namespace

void add_download_routes(httplib::Server& server) {
    server.Get(R"(/files/slow/([A-Za-z0-9_][A-Za-z0-9._-]*))", serve_slow_file);
}

}  // namespace brenwick::service
