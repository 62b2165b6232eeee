// The POSIX single instance in a temporary runtime folder: who becomes the
// running instance, hand-over through the socket, crashed and wedged
// running instances, foreign peers, and the folder rules.
#include "host/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <latch>
#include <mutex>
#include <optional>

#include "fake_shell.h"
#include "platform/posix/single_instance_frame.h"
#include "platform/single_instance.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::instance_role;

using namespace std::string_literals;

constexpr std::string_view k_id = "net.velmora.brenwick";

platform::instance_message plain_message() {
    return {k_handover_mark, encode_handover("/", {"b"})};
}

class single_instance_test : public testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("si-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    platform::instance_decision launch(const platform::instance_message& message,
                                       std::chrono::milliseconds timeout = 10s) {
        return platform::notify_running_instance_or_lock(k_id, message, {m_folder, timeout});
    }

    fs::path lock_path() const { return m_folder / (std::string(k_id) + "-sim"); }
    fs::path socket_path() const { return m_folder / (std::string(k_id) + "-siw"); }

    fs::path m_folder;
};

TEST_F(single_instance_test, first_launch_becomes_primary_and_a_later_one_hands_over) {
    test::fake_shell shell;
    std::vector<handover> handled;
    auto first = launch(current_handover_message({"first"}));
    ASSERT_EQ(first.role, instance_role::primary) << first.reason;
    ASSERT_TRUE(first.primary);
    EXPECT_TRUE(fs::is_socket(socket_path()));
    ASSERT_TRUE(first.primary->start_listening(
        make_handover_receiver(shell, [&](const handover& h) { handled.push_back(h); })));

    const std::vector<std::string> args = {"/usr/bin/brenwick", "quillo://login?memNo=7|x"};
    auto later = std::async(std::launch::async, [&] {
        return launch({k_handover_mark, encode_handover("/home/a", args)}).role;
    });
    // The later launch gets its answer only once the main thread ran the handler.
    shell.wait_for_posts(1);
    EXPECT_EQ(later.wait_for(0s), std::future_status::timeout);
    shell.run_posted();
    EXPECT_EQ(later.get(), instance_role::handed_over);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].working_folder, "/home/a");
    EXPECT_EQ(handled[0].args,
              (std::vector<std::string>{"/usr/bin/brenwick", "quillo://login?memNo=7", "x"}));
}

TEST_F(single_instance_test, other_marks_are_answered_and_ignored) {
    test::fake_shell shell;
    int handled = 0;
    auto first = launch(current_handover_message({"first"}));
    ASSERT_EQ(first.role, instance_role::primary);
    ASSERT_TRUE(first.primary->start_listening(
        make_handover_receiver(shell, [&](const handover&) { ++handled; })));
    EXPECT_EQ(launch({7, "anything"}).role, instance_role::handed_over);
    EXPECT_EQ(launch({1543, encode_handover("/w", {"b"})}).role, instance_role::handed_over);
    shell.run_posted();
    EXPECT_EQ(handled, 0);
}

TEST_F(single_instance_test, release_on_destruction_lets_the_next_launch_become_primary) {
    {
        auto first = launch(plain_message());
        ASSERT_EQ(first.role, instance_role::primary);
        ASSERT_TRUE(first.primary->start_listening([](auto, auto reply) { reply.send(); }));
    }
    EXPECT_FALSE(fs::exists(socket_path()));
    EXPECT_EQ(launch(plain_message()).role, instance_role::primary);
}

TEST_F(single_instance_test, after_stop_listening_a_later_launch_waits_for_the_lock) {
    int handled = 0;
    auto first = launch(plain_message());
    ASSERT_EQ(first.role, instance_role::primary);
    ASSERT_TRUE(first.primary->start_listening([&](auto, platform::message_reply reply) {
        ++handled;
        reply.send();
    }));
    first.primary->stop_listening();
    EXPECT_FALSE(fs::exists(socket_path()));
    EXPECT_FALSE(first.primary->start_listening([](auto, auto) {}));
    // The lock is still held and nothing listens: the running instance is
    // going away, so the launch waits for its lock instead of running beside it.
    auto later = std::async(std::launch::async, [&] { return launch(plain_message(), 1h); });
    EXPECT_EQ(later.wait_for(0s), std::future_status::timeout);
    first.primary.reset();
    const auto decision = later.get();
    EXPECT_EQ(decision.role, instance_role::primary) << decision.reason;
    EXPECT_EQ(handled, 0);
}

TEST_F(single_instance_test, a_killed_primary_leaves_nothing_that_stops_the_next_launch) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto decision = launch(plain_message());
        const char role = decision.role == instance_role::primary ? 'p' : 'x';
        (void)!::write(ready[1], &role, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char role = 0;
    ASSERT_EQ(::read(ready[0], &role, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(role, 'p');
    EXPECT_EQ(launch(plain_message(), 200ms).role, instance_role::independent)
        << "the child holds the lock but never answers";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(fs::is_socket(socket_path()));  // left behind by the crash
    auto next = launch(plain_message());
    ASSERT_EQ(next.role, instance_role::primary) << next.reason;
    EXPECT_TRUE(next.reason.empty()) << next.reason;
    ASSERT_TRUE(next.primary->start_listening([](auto, auto reply) { reply.send(); }));
    EXPECT_EQ(launch(plain_message()).role, instance_role::handed_over);
}

// Answers one hand-over on a socket bound at `path` the way a running
// instance does, and returns the message it read.
platform::instance_message serve_one(const fs::path& path) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 4), 0);
    const int connection = ::accept(listener, nullptr, nullptr);
    auto message =
        platform::read_instance_frame(connection, std::chrono::steady_clock::now() + 10s);
    const char answer = 1;
    EXPECT_EQ(::send(connection, &answer, 1, MSG_NOSIGNAL), 1);
    ::close(connection);
    ::close(listener);
    ::unlink(path.c_str());
    return message.value_or(platform::instance_message{});
}

// What the lock holder does while a later launch waits on it.
enum class holder_then { nothing, listens, lets_go };

struct lock_holder_case {
    std::string name;
    bool stale_socket_file;  // a socket file nobody listens on is in the way
    holder_then then;
    instance_role expected;
};

TEST_F(single_instance_test, a_launch_finding_the_lock_held_but_no_listener_waits_for_either) {
    const std::vector<lock_holder_case> cases{
        {"no socket, never listens", false, holder_then::nothing, instance_role::independent},
        {"stale socket, never listens", true, holder_then::nothing, instance_role::independent},
        {"no socket, then listens", false, holder_then::listens, instance_role::handed_over},
        {"stale socket, then listens", true, holder_then::listens, instance_role::handed_over},
        {"no socket, then lets go", false, holder_then::lets_go, instance_role::primary},
        {"stale socket, then lets go", true, holder_then::lets_go, instance_role::primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(socket_path());
        if (c.stale_socket_file) {
            auto first = launch(plain_message());
            ASSERT_EQ(first.role, instance_role::primary);
            fs::rename(socket_path(), m_folder / "kept");
            first.primary.reset();
            fs::rename(m_folder / "kept", socket_path());
        }
        int holder = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        const auto message = current_handover_message({"b", "quillo://login?x=1"});
        // A launch that is never served gives up after its timeout; the
        // others are served long before theirs.
        const auto timeout = c.then == holder_then::nothing ? 100ms : 10s;
        auto later = std::async(std::launch::async, [&] { return launch(message, timeout); });
        if (c.then == holder_then::listens) {
            const auto received = serve_one(socket_path());
            EXPECT_EQ(received.mark, message.mark);
            EXPECT_EQ(received.data, message.data);
        } else if (c.then == holder_then::lets_go) {
            ::close(std::exchange(holder, -1));
        }
        auto decision = later.get();
        EXPECT_EQ(decision.role, c.expected) << decision.reason;
        EXPECT_EQ(decision.primary != nullptr, c.expected == instance_role::primary);
        if (c.expected == instance_role::independent) {
            EXPECT_NE(decision.reason.find("lock stayed held"), std::string::npos)
                << decision.reason;
        }
        decision.primary.reset();
        if (holder >= 0)
            ::close(holder);
    }
}

TEST_F(single_instance_test, two_first_launches_at_once_give_one_primary_that_gets_the_other) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(socket_path());
        fs::remove(lock_path());
        std::mutex mutex;
        std::vector<handover> received;
        std::latch start(2);
        auto run = [&](std::string name) {
            start.arrive_and_wait();
            auto decision = launch({k_handover_mark, encode_handover("/w", {name})});
            if (decision.role == instance_role::primary) {
                EXPECT_TRUE(decision.primary->start_listening(
                    [&](platform::instance_message message, platform::message_reply reply) {
                        std::lock_guard lock(mutex);
                        received.push_back(decode_handover(message.data));
                        reply.send();
                    }));
            }
            return decision;
        };
        auto a = std::async(std::launch::async, run, "a");
        auto b = std::async(std::launch::async, run, "b");
        auto first = a.get();
        auto second = b.get();
        const bool a_primary = first.role == instance_role::primary;
        auto& primary = a_primary ? first : second;
        auto& other = a_primary ? second : first;
        ASSERT_EQ(primary.role, instance_role::primary) << first.reason << second.reason;
        ASSERT_EQ(other.role, instance_role::handed_over) << other.reason;
        primary.primary.reset();  // joins the listener: `received` is final
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].args, (std::vector<std::string>{a_primary ? "b" : "a"}));
    }
}

TEST_F(single_instance_test, a_primary_going_away_leaves_no_launch_without_an_instance) {
    auto first = launch(plain_message());
    ASSERT_EQ(first.role, instance_role::primary);
    std::atomic<int> handled{0};
    auto answer = [&](auto, platform::message_reply reply) {
        ++handled;
        reply.send();
    };
    ASSERT_TRUE(first.primary->start_listening(answer));
    constexpr int k_launches = 6;
    std::latch start(k_launches + 1);
    std::vector<std::future<platform::instance_decision>> launches;
    for (int i = 0; i < k_launches; ++i) {
        launches.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            auto decision = launch(plain_message());
            // The one that takes over serves the rest.
            if (decision.role == instance_role::primary) {
                EXPECT_TRUE(decision.primary->start_listening(answer));
            }
            return decision;
        }));
    }
    start.arrive_and_wait();
    first.primary.reset();
    std::vector<platform::instance_decision> decisions;
    for (auto& f : launches) decisions.push_back(f.get());
    int primaries = 0;
    for (const auto& d : decisions) {
        EXPECT_NE(d.role, instance_role::independent) << d.reason;
        primaries += d.role == instance_role::primary ? 1 : 0;
    }
    EXPECT_LE(primaries, 1);
    EXPECT_EQ(handled.load(), k_launches - primaries);
}

struct unanswered_case {
    std::string name;
    bool keep_reply;  // wedged (holds the answer) or dropping it unanswered
};

TEST_F(single_instance_test, a_primary_that_does_not_answer_leaves_the_launch_independent) {
    for (const auto& c : std::vector<unanswered_case>{{"wedged", true}, {"dropped", false}}) {
        std::mutex mutex;
        std::vector<platform::message_reply> kept;
        auto first = launch(plain_message());
        ASSERT_EQ(first.role, instance_role::primary);
        ASSERT_TRUE(first.primary->start_listening([&](auto, platform::message_reply reply) {
            std::lock_guard lock(mutex);
            if (c.keep_reply)
                kept.push_back(std::move(reply));
        }));
        EXPECT_EQ(launch(current_handover_message({"b"}), 300ms).role, instance_role::independent)
            << c.name;
        first.primary.reset();
    }
}

// A Unix socket address holds 107 bytes of path: a folder deeper than that
// gives a running instance without a socket and later launches that run on
// by themselves, both saying why with the whole path, none cut short.
TEST_F(single_instance_test, a_socket_path_too_long_for_an_address_is_named_whole) {
    const fs::path deep = m_folder / std::string(120, 'd');
    fs::create_directories(deep);
    const std::string socket = (deep / (std::string(k_id) + "-siw")).native();
    const std::string why = "socket path too long for a Unix socket (" +
                            std::to_string(socket.size()) + " bytes, at most 107): " + socket;

    auto first = platform::notify_running_instance_or_lock(k_id, plain_message(), {deep, 10s});
    ASSERT_EQ(first.role, instance_role::primary);
    EXPECT_EQ(first.reason, why);
    ASSERT_TRUE(first.primary);
    EXPECT_FALSE(first.primary->start_listening([](auto, auto) {}));
    EXPECT_FALSE(fs::exists(socket.substr(0, 107)));

    auto later = platform::notify_running_instance_or_lock(k_id, plain_message(), {deep, 10s});
    EXPECT_EQ(later.role, instance_role::independent);
    EXPECT_EQ(later.reason, why);
}

TEST_F(single_instance_test, refuses_a_peer_of_another_user) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    int handled = 0;
    auto first = launch(plain_message());
    ASSERT_EQ(first.role, instance_role::primary);
    ASSERT_TRUE(first.primary->start_listening([&](auto, platform::message_reply reply) {
        ++handled;
        reply.send();
    }));
    // Open the way for the other user, as a mistake in the rights would.
    fs::permissions(m_folder, fs::perms::all, fs::perm_options::replace);
    fs::permissions(socket_path(), fs::perms::all, fs::perm_options::replace);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        const std::string frame = "\x06\x06\0\0\x02\0\0\0|\0"s;
        (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::read(fd, &answer, 1) == 1 ? 1 : 0);  // 0: refused without an answer
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.primary.reset();
    EXPECT_EQ(handled, 0);
}

class single_instance_folder_test : public testing::Test {
protected:
    void SetUp() override {
        m_base = fs::temp_directory_path() / ("sif-" + std::to_string(::getpid()));
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        m_tmpdir.emplace("TMPDIR", m_base.string());
        m_runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
    }
    void TearDown() override {
        m_runtime.reset();
        m_tmpdir.reset();
        fs::remove_all(m_base);
    }
    fs::path private_folder() const {
        return m_base / (std::string(k_id) + "-" + std::to_string(::geteuid()));
    }

    fs::path m_base;
    std::optional<test::scoped_env> m_tmpdir;
    std::optional<test::scoped_env> m_runtime;
};

TEST_F(single_instance_folder_test, is_the_runtime_folder_when_set) {
    test::set_env("XDG_RUNTIME_DIR", m_base.string());
    EXPECT_EQ(platform::single_instance_folder(k_id), m_base);
    test::set_env("XDG_RUNTIME_DIR", "relative/run");  // ignored
    EXPECT_EQ(platform::single_instance_folder(k_id), private_folder());
}

TEST_F(single_instance_folder_test, is_a_private_folder_under_temp_otherwise) {
    const auto folder = platform::single_instance_folder(k_id);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, private_folder());
    struct stat info {};
    ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::single_instance_folder(k_id), folder);  // again: the same, accepted
}

TEST_F(single_instance_folder_test, refuses_a_folder_open_to_others_or_a_link) {
    // Only exactly 0700 is private: not a folder others may enter or list,
    // nor one with the sticky bit or without the owner's write right.
    for (const mode_t mode : {0777u, 0755u, 0750u, 0701u, 0710u, 01700u, 0500u}) {
        fs::create_directories(private_folder());
        ASSERT_EQ(::chmod(private_folder().c_str(), mode), 0);
        const auto folder = platform::single_instance_folder(k_id);
        ASSERT_FALSE(folder) << std::oct << mode;
        EXPECT_NE(folder.error().find("unsafe single-instance folder"), std::string::npos)
            << folder.error();
        fs::remove(private_folder());
    }

    fs::create_directories(m_base / "elsewhere");
    fs::permissions(m_base / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(m_base / "elsewhere", private_folder());
    EXPECT_FALSE(platform::single_instance_folder(k_id));
    // And the decision falls back to an independent instance.
    const auto decision = platform::notify_running_instance_or_lock(k_id, plain_message());
    EXPECT_EQ(decision.role, instance_role::independent);
}

}  // namespace
}  // namespace brenwick
