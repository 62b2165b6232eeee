#include "tools/https_fixture/routes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

namespace brenwick::fixture {
namespace {

constexpr std::size_t k_max_size = std::size_t{64} << 20;
constexpr long k_max_ms = 60'000;

// A non-negative number from the query, capped, or `fallback`.
long number_param(const httplib::Request& request, const char* name, long fallback, long cap) {
    if (!request.has_param(name)) {
        return fallback;
    }
    try {
        return std::clamp(std::stol(request.get_param_value(name)), 0L, cap);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string pattern(std::size_t offset, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<char>((offset + i) % 251);
    }
    return out;
}

std::size_t size_param(const httplib::Request& request) {
    return static_cast<std::size_t>(
        number_param(request, "size", 0, static_cast<long>(k_max_size)));
}

void serve_chunked(const httplib::Request& request, httplib::Response& response) {
    const std::size_t size = size_param(request);
    response.set_chunked_content_provider(
        "application/octet-stream", [size](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
                sink.done();
                return true;
            }
            const std::string piece = pattern(offset, std::min<std::size_t>(size - offset, 8192));
            return sink.write(piece.data(), piece.size());
        });
}

void serve_sized(const httplib::Request& request, httplib::Response& response) {
    response.set_content(pattern(0, size_param(request)), "application/octet-stream");
}

void serve_trickle(const httplib::Request& request, httplib::Response& response) {
    const auto steps = number_param(request, "ms", 1000, k_max_ms) / 50 + 1;
    response.set_chunked_content_provider(
        "application/octet-stream", [steps](std::size_t offset, httplib::DataSink& sink) {
            if (static_cast<long>(offset) >= steps) {
                sink.done();
                return true;
            }
            if (offset > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const char byte = static_cast<char>(offset % 251);
            return sink.write(&byte, 1);
        });
}

void serve_headers(const httplib::Request& request, httplib::Response& response) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        std::ranges::transform(lower, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // cpp-httplib adds these for its own bookkeeping; no client sent them.
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" ||
            lower == "local_port") {
            continue;
        }
        out[lower].push_back(value);
    }
    response.set_content(out.dump(), "application/json");
}

}  // namespace

void add_routes(test::https_server& server, const std::string& base,
                const std::string& plain_base) {
    server.on("/bytes", serve_chunked);
    server.on("/sized", serve_sized);
    server.on("/status", [](const httplib::Request& request, httplib::Response& response) {
        response.status = static_cast<int>(number_param(request, "code", 200, 999));
    });
    server.on("/redirect",
              [base, plain_base](const httplib::Request& request, httplib::Response& response) {
                  const bool plain = request.get_param_value("to") == "http";
                  response.set_redirect((plain ? plain_base : base) + "/sized?size=16");
              });
    server.on("/delay", [](const httplib::Request& request, httplib::Response& response) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(number_param(request, "ms", 1000, k_max_ms)));
        response.set_content("late", "text/plain");
    });
    server.on("/trickle", serve_trickle);
    server.on("/headers", serve_headers);
}

void add_plain_routes(httplib::Server& server) {
    server.Get("/sized", serve_sized);
}

}  // namespace brenwick::fixture
