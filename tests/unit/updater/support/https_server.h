// A local HTTPS server (cpp-httplib) on 127.0.0.1 and a free port, with
// handlers by path and a record of the requests it saw.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/updater/support/tls_material.h"

namespace brenwick::test {

struct seen_request {
    std::string path;                            // decoded
    std::string target;                          // as sent
    std::map<std::string, std::string> headers;  // names in lower case
};

class https_server {
public:
    using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit https_server(const tls_material& tls);
    ~https_server();
    https_server(const https_server&) = delete;
    https_server& operator=(const https_server&) = delete;

    // Serves `path` with `h`; "/files/*" serves every path under "/files/".
    // Unknown paths answer 404.
    void on(const std::string& path, handler h);

    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    std::vector<seen_request> requests() const;

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::map<std::string, handler> m_handlers;
    std::vector<seen_request> m_requests;
};

// How a dripping answer comes: `piece` bytes of `body` every `interval`,
// with a Content-Length or chunked.
struct drip_pattern {
    std::size_t piece = 4;
    std::chrono::milliseconds interval{200};
    bool known_length = true;
};

// Answers with `body` as `pattern` says, as a server on a failing line
// does; stops as soon as the client has gone.
void serve_dripping(httplib::Response& response, std::shared_ptr<const std::string> body,
                    const drip_pattern& pattern);

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int unused_port();

}  // namespace brenwick::test
