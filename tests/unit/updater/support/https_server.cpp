#include "tests/unit/updater/support/https_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace brenwick::test {

https_server::https_server(const tls_material& tls)
    : m_server(tls.server_certificate.c_str(), tls.server_key.c_str()) {
    if (!m_server.is_valid()) {
        throw std::runtime_error("test HTTPS server could not load its certificate");
    }
    // httplib's own routing is bypassed with one pattern that matches every path, so handlers can
    // be added after the server has started.
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        seen_request seen{request.path, request.target, {}};
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
                return static_cast<char>(std::tolower(c));
            });
            seen.headers[lower] = value;
        }
        // The handler is copied out under the lock and called after it is released, so it may
        // itself call on() or requests() without deadlock.
        handler h;
        {
            std::lock_guard guard(m_lock);
            m_requests.push_back(std::move(seen));
            if (auto it = m_handlers.find(request.path); it != m_handlers.end()) {
                h = it->second;
            } else {
                for (const auto& [path, under] : m_handlers) {
                    if (path.ends_with("/*") &&
                        request.path.starts_with(
                            std::string_view(path).substr(0, path.size() - 1))) {
                        h = under;
                    }
                }
            }
        }
        if (h) {
            h(request, response);
        } else {
            response.status = 404;
        }
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("test HTTPS server could not bind");
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

https_server::~https_server() {
    // listen_after_bind() returns only once the server is stopped, so joining first would wait
    // forever.
    m_server.stop();
    m_thread.join();
}

void https_server::on(const std::string& path, handler h) {
    std::lock_guard guard(m_lock);
    m_handlers[path] = std::move(h);
}

std::string https_server::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<seen_request> https_server::requests() const {
    std::lock_guard guard(m_lock);
    return m_requests;
}

void serve_dripping(httplib::Response& response, std::shared_ptr<const std::string> body,
                    const drip_pattern& pattern) {
    const auto drip = [body, pattern](std::size_t offset, httplib::DataSink& sink) {
        std::this_thread::sleep_for(pattern.interval);
        const std::size_t piece = std::min(pattern.piece, body->size() - offset);
        if (!sink.is_writable() || !sink.write(body->data() + offset, piece)) {
            return false;
        }
        if (!pattern.known_length && offset + piece == body->size()) {
            sink.done();
        }
        return true;
    };
    if (pattern.known_length) {
        response.set_content_provider(
            body->size(), "application/octet-stream",
            [drip](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return drip(offset, sink);
            });
        return;
    }
    response.set_chunked_content_provider("application/octet-stream", drip);
}

int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace brenwick::test
