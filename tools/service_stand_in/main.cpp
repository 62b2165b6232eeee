// brenwick-service: a local HTTPS stand-in for the service's two web sites,
// for the demo build and the end-to-end tests. Loopback only.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "certificates.h"
#include "options.h"
#include "routes.h"

namespace {

using namespace brenwick::service;

struct listener {
    std::string site;
    std::string address;
    int port = 0;
    bool required = true;
    std::unique_ptr<httplib::SSLServer> server;
};

std::optional<std::string> lookup_env(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

std::expected<void, std::string> make_state_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
    }
    // Private keys live here.
    ::chmod(dir.c_str(), 0700);
    return {};
}

// Holds an exclusive lock on the state folder for the life of the process:
// a second stand-in on the same folder would otherwise replace server.pem
// under the running one before failing to bind its ports.
std::expected<int, std::string> lock_state_dir(const std::filesystem::path& dir) {
    auto path = dir / "service.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected("cannot open " + path.string());
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::unexpected("another stand-in is using " + dir.string());
    }
    return fd;
}

std::vector<listener> make_listeners(const service_options& options, const certificate_files& files,
                                     const route_context& context) {
    std::vector<listener> listeners;
    for (const auto& [site, port] :
         {std::pair{"main", options.main_port}, std::pair{"content", options.content_port}}) {
        for (const auto& [address, required] :
             {std::pair{"127.0.0.1", true}, std::pair{"::1", false}}) {
            listener l{site, address, port, required,
                       std::make_unique<httplib::SSLServer>(files.server_cert.c_str(),
                                                            files.server_key.c_str())};
            bool content = l.site == "content";
            add_common_handlers(*l.server, l.site, content);
            if (content) {
                add_content_routes(*l.server, context);
                add_control_routes(*l.server, context);
            } else {
                add_main_routes(*l.server, context);
            }
            listeners.push_back(std::move(l));
        }
    }
    return listeners;
}

// Binds every listener; an optional one (::1) that fails is dropped.
std::expected<void, std::string> bind_all(std::vector<listener>& listeners) {
    for (auto it = listeners.begin(); it != listeners.end();) {
        if (it->server->is_valid() && it->server->bind_to_port(it->address, it->port)) {
            ++it;
        } else if (!it->required) {
            std::fprintf(stderr, "service: not listening on [%s]:%d\n", it->address.c_str(),
                         it->port);
            it = listeners.erase(it);
        } else {
            return std::unexpected("cannot listen on " + it->address + ":" +
                                   std::to_string(it->port));
        }
    }
    return {};
}

struct prepared_state {
    int lock_fd = -1;
    certificate_files files;
    update_release release;
};

// Folder, lock, certificates and the signed installer, in that order: the
// lock must be held before anything in the folder is replaced.
std::expected<prepared_state, std::string> prepare_state(const std::filesystem::path& dir) {
    if (auto made = make_state_dir(dir); !made) {
        return std::unexpected(made.error());
    }
    auto lock = lock_state_dir(dir);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    auto files = prepare_certificates(dir);
    if (!files) {
        return std::unexpected(files.error());
    }
    auto release = prepare_update_release(dir);
    if (!release) {
        return std::unexpected(release.error());
    }
    return prepared_state{*lock, std::move(*files), std::move(*release)};
}

// Serves until SIGINT or SIGTERM, then stops every listener and returns.
void serve_until_signal(std::vector<listener>& listeners, const sigset_t& stop_signals) {
    std::vector<std::thread> threads;
    for (auto& l : listeners) {
        threads.emplace_back([server = l.server.get()] { server->listen_after_bind(); });
    }
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    for (auto& l : listeners) {
        l.server->stop();
    }
    for (auto& t : threads) {
        t.join();
    }
}

int run(const service_options& options) {
    auto prepared = prepare_state(options.state_dir);
    if (!prepared) {
        std::fprintf(stderr, "service: %s\n", prepared.error().c_str());
        return 1;
    }
    if (options.prepare_only) {
        std::printf("service prepared: %s\n", options.state_dir.c_str());
        return 0;
    }
    service_state state;
    state.set_update({options.offer_update, manifest_layout::flat, installer_mode::good});
    usage_records usage(options.state_dir / "usage.log");
    route_context context{"https://localhost:" + std::to_string(options.main_port),
                          "https://localhost:" + std::to_string(options.content_port),
                          &state,
                          &usage,
                          &prepared->release,
                          options.today,
                          options.release_dir};

    // Signals are taken by sigwait; the server threads inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<listener> listeners = make_listeners(options, prepared->files, context);
    if (auto bound = bind_all(listeners); !bound) {
        std::fprintf(stderr, "service: %s\n", bound.error().c_str());
        return 1;
    }
    std::printf("service state: %s\n", options.state_dir.c_str());
    // Bound sockets already queue connections, so the line is true once printed.
    std::printf("service ready: main %s content %s\n", context.main_origin.c_str(),
                context.content_origin.c_str());
    std::fflush(stdout);
    serve_until_signal(listeners, stop_signals);
    std::printf("service stopped\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = parse_options(args, lookup_env);
    if (!options) {
        std::fprintf(stderr, "brenwick-service: %s\n%s", options.error().c_str(),
                     usage_text().c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", usage_text().c_str());
        return 0;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenwick-service: %s\n", e.what());
        return 1;
    }
}
