// The Windows single instance: the named mutex decides who runs, and later
// launches in processes of their own (single_instance_later, built beside
// this program) hand their messages over to the hidden window as
// WM_COPYDATA. Covered: exact bytes and marks, the answer that waits for the
// reply, launches that come before start_listening, a burst of launches,
// running instances that never answer, and stopping while a message waits.
#include "host/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "platform/single_instance.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using platform::instance_message;
using platform::instance_role;
using platform::message_reply;

// Guards the waits below, so a broken build fails instead of hanging; no
// test depends on how long anything takes.
constexpr auto k_guard = 60s;

std::string random_identifier() {
    std::random_device random;
    return "net.velmora.brenwick-test-" + std::to_string(random()) + std::to_string(random());
}

std::string hex(std::string_view bytes) {
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += k_digits[byte >> 4];
        out += k_digits[byte & 0xF];
    }
    return out.empty() ? "-" : out;
}

std::wstring helper_path() {
    std::wstring program(32768, L'\0');
    program.resize(::GetModuleFileNameW(nullptr, program.data(), 32768));
    return (std::filesystem::path(program).parent_path() / L"single_instance_later.exe").native();
}

// A later launch in a process of its own.
class later_launch {
public:
    later_launch(std::string_view identifier, const instance_message& message,
                 std::chrono::milliseconds timeout = 10s, std::string_view ready_event = {}) {
        std::wstring command = L"\"" + helper_path() + L"\" " +
                               platform::wide_from_utf8(
                                   std::string(identifier) + " " + std::to_string(message.mark) +
                                   " " + hex(message.data) + " " + std::to_string(timeout.count()) +
                                   " " + std::string(ready_event));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process)) {
            m_process.reset(process.hProcess);
            ::CloseHandle(process.hThread);
        }
    }

    bool started() const { return static_cast<bool>(m_process); }

    // Whether the launch is still waiting `wait` later. A launch that should
    // wait does so until answered, so this never fails a correct build; the
    // wait only gives a wrong early answer time to show.
    bool still_waiting_after(std::chrono::milliseconds wait) const {
        return ::WaitForSingleObject(m_process.get(), static_cast<DWORD>(wait.count())) ==
               WAIT_TIMEOUT;
    }

    // The launch's decision; -1 when it did not end within the guard.
    int role() const {
        const auto guard = static_cast<DWORD>(std::chrono::milliseconds(k_guard).count());
        DWORD status = 0;
        if (::WaitForSingleObject(m_process.get(), guard) != WAIT_OBJECT_0 ||
            !::GetExitCodeProcess(m_process.get(), &status)) {
            return -1;
        }
        return static_cast<int>(status);
    }

private:
    platform::unique_handle m_process;
};

constexpr int role_code(instance_role role) {
    return static_cast<int>(role);
}

// The receiving side: records every message and answers at once, keeps the
// replies for the test to send, or drops them unanswered.
class recorder {
public:
    enum class answering { at_once, kept, dropped };

    platform::message_receiver receiver(answering how) {
        return [this, how](instance_message message, message_reply reply) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::move(message));
            if (how == answering::at_once)
                reply.send();
            if (how == answering::kept)
                m_replies.push_back(std::move(reply));
            m_changed.notify_all();
        };
    }

    // The messages so far, once there are `count` of them (or the guard ran out).
    std::vector<instance_message> wait_for(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, k_guard, [&] { return m_messages.size() >= count; });
        return m_messages;
    }

    void answer_all() {
        std::lock_guard lock(m_mutex);
        for (const auto& reply : m_replies) reply.send();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<instance_message> m_messages;
    std::vector<message_reply> m_replies;
};

class win32_single_instance_test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(helper_path()));
        m_primary = platform::notify_running_instance_or_lock(m_identifier, {1, "first"});
        ASSERT_EQ(m_primary.role, instance_role::primary) << m_primary.reason;
        ASSERT_TRUE(m_primary.primary);
        ASSERT_TRUE(m_primary.reason.empty()) << m_primary.reason;
    }

    later_launch launch(const instance_message& message, std::chrono::milliseconds timeout = 10s,
                        std::string_view ready_event = {}) const {
        return later_launch(m_identifier, message, timeout, ready_event);
    }

    platform::single_instance_primary& primary() { return *m_primary.primary; }

    const std::string m_identifier = random_identifier();
    platform::instance_decision m_primary;
    recorder m_recorder;
};

struct delivery_case {
    std::string name;
    instance_message message;
};

TEST_F(win32_single_instance_test, later_launches_hand_over_exactly_their_mark_and_bytes) {
    const std::vector<delivery_case> cases = {
        {"hand-over record with Korean arguments",
         {k_handover_mark,
          encode_handover("C:\\사용자\\김선생", {"C:\\브렌윅\\brenwick.exe",
                                                 "quillo://login?memNo=7&memName=%EA%B9%80"})}},
        {"another mark, delivered as it is", {7, "anything"}},
        {"the widest mark and every kind of byte", {0xFFFFFFFF, "\0\x01\x7F\x80\xFF|"s}},
        {"no bytes at all", {k_handover_mark, ""}},
        {"bytes after the record's NUL", {k_handover_mark, "C:\\w|a\0b|c\0"s}},
    };
    ASSERT_TRUE(primary().start_listening(m_recorder.receiver(recorder::answering::at_once)));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const later_launch later = launch(c.message);
        ASSERT_TRUE(later.started()) << c.name;
        EXPECT_EQ(later.role(), role_code(instance_role::handed_over)) << c.name;
        const auto received = m_recorder.wait_for(i + 1);
        ASSERT_EQ(received.size(), i + 1) << c.name;
        EXPECT_EQ(received[i].mark, c.message.mark) << c.name;
        EXPECT_EQ(received[i].data, c.message.data) << c.name;
    }
}

TEST_F(win32_single_instance_test, the_later_launch_ends_only_after_the_main_thread_handled_it) {
    test::fake_shell shell;
    std::vector<handover> handled;
    ASSERT_TRUE(primary().start_listening(
        make_handover_receiver(shell, [&](const handover& h) { handled.push_back(h); })));
    const std::vector<std::string> args = {"C:\\브렌윅\\brenwick.exe", "quillo://login?memNo=7|x"};
    const later_launch later = launch({k_handover_mark, encode_handover("C:\\work", args)});
    ASSERT_TRUE(later.started());

    shell.wait_for_posts(1);
    EXPECT_TRUE(later.still_waiting_after(1s)) << "answered before the handler ran";
    shell.run_posted();
    EXPECT_EQ(later.role(), role_code(instance_role::handed_over));
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].working_folder, "C:\\work");
    EXPECT_EQ(handled[0].args, (std::vector<std::string>{"C:\\브렌윅\\brenwick.exe",
                                                         "quillo://login?memNo=7", "x"}));
}

TEST_F(win32_single_instance_test, a_launch_before_start_listening_waits_and_is_delivered) {
    const std::string event_name = m_identifier + "-ready";
    const platform::unique_handle ready(
        ::CreateEventW(nullptr, TRUE, FALSE, platform::wide_from_utf8(event_name).c_str()));
    ASSERT_TRUE(ready);
    const later_launch later = launch({k_handover_mark, "early\0"s}, 10s, event_name);
    ASSERT_TRUE(later.started());
    ASSERT_EQ(::WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(later.still_waiting_after(1s)) << "the launch gave up before anyone listened";

    ASSERT_TRUE(primary().start_listening(m_recorder.receiver(recorder::answering::at_once)));
    EXPECT_EQ(later.role(), role_code(instance_role::handed_over));
    const auto received = m_recorder.wait_for(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, "early\0"s);
}

TEST_F(win32_single_instance_test, a_burst_of_later_launches_loses_none) {
    constexpr int k_launches = 20;
    ASSERT_TRUE(primary().start_listening(m_recorder.receiver(recorder::answering::at_once)));
    std::vector<later_launch> launches;
    std::vector<std::string> sent;
    for (int i = 0; i < k_launches; ++i) {
        sent.push_back(
            encode_handover("C:\\", {"brenwick.exe", "quillo://login?memNo=" + std::to_string(i)}));
        launches.push_back(launch({k_handover_mark, sent.back()}));
        ASSERT_TRUE(launches.back().started());
    }
    for (const auto& later : launches)
        EXPECT_EQ(later.role(), role_code(instance_role::handed_over));
    std::vector<std::string> received;
    for (auto& message : m_recorder.wait_for(k_launches)) received.push_back(message.data);
    std::ranges::sort(sent);
    std::ranges::sort(received);
    EXPECT_EQ(received, sent);
}

struct unanswered_case {
    std::string name;
    recorder::answering answering;
    bool listening;
    bool
        stop_while_waiting;  // stop_listening, then the end of the instance, while the launch waits
    instance_role expected;
};

TEST(win32_single_instance, a_running_instance_that_does_not_answer_is_waited_for_within_bounds) {
    // Answered 0 or stopped while waiting: the instance is going away, so the
    // launch waits for its mutex and takes over. Never answered: the launch
    // gives up after its timeout and runs on independently.
    const std::vector<unanswered_case> cases = {
        {"reply dropped unanswered", recorder::answering::dropped, true, false,
         instance_role::independent},
        {"reply kept, then stop_listening", recorder::answering::kept, true, true,
         instance_role::primary},
        {"never listening, short timeout", recorder::answering::at_once, false, false,
         instance_role::independent},
        {"never listening, then stop_listening", recorder::answering::at_once, false, true,
         instance_role::primary},
    };
    for (const auto& c : cases) {
        const std::string identifier = random_identifier();
        recorder messages;
        auto first = platform::notify_running_instance_or_lock(identifier, {1, "first"});
        ASSERT_EQ(first.role, instance_role::primary) << c.name;
        if (c.listening) {
            ASSERT_TRUE(first.primary->start_listening(messages.receiver(c.answering))) << c.name;
        }
        const auto timeout = c.stop_while_waiting ? 60s : 500ms;
        const later_launch later(identifier, {k_handover_mark, "b\0"s}, timeout);
        ASSERT_TRUE(later.started()) << c.name;
        if (c.stop_while_waiting) {
            if (c.listening) {
                ASSERT_EQ(messages.wait_for(1).size(), 1u) << c.name;
            } else {
                EXPECT_TRUE(later.still_waiting_after(1s)) << c.name;
            }
            // Must not wait for the reply that will never come, and the
            // launch must not run beside an instance that still holds the mutex.
            first.primary->stop_listening();
            EXPECT_TRUE(later.still_waiting_after(500ms)) << c.name;
            first.primary.reset();
        }
        EXPECT_EQ(later.role(), role_code(c.expected)) << c.name;
        first.primary.reset();
    }
}

TEST(win32_single_instance, after_stop_listening_a_launch_waits_for_the_mutex_and_takes_over) {
    const std::string identifier = random_identifier();
    recorder messages;
    auto first = platform::notify_running_instance_or_lock(identifier, {1, "first"});
    ASSERT_EQ(first.role, instance_role::primary);
    ASSERT_TRUE(first.primary->start_listening(messages.receiver(recorder::answering::at_once)));
    first.primary->stop_listening();
    EXPECT_FALSE(first.primary->start_listening(messages.receiver(recorder::answering::at_once)));

    const later_launch meanwhile(identifier, {1, "b"}, 60s);
    ASSERT_TRUE(meanwhile.started());
    EXPECT_TRUE(meanwhile.still_waiting_after(1s));
    first.primary.reset();
    EXPECT_EQ(meanwhile.role(), role_code(instance_role::primary));
    EXPECT_TRUE(messages.wait_for(0).empty());
}

TEST(win32_single_instance, start_listening_takes_one_receiver_once) {
    auto first = platform::notify_running_instance_or_lock(random_identifier(), {1, "first"});
    ASSERT_EQ(first.role, instance_role::primary);
    EXPECT_FALSE(first.primary->start_listening({}));
    EXPECT_TRUE(first.primary->start_listening([](auto, auto reply) { reply.send(); }));
    EXPECT_FALSE(first.primary->start_listening([](auto, auto reply) { reply.send(); }));
}

}  // namespace
}  // namespace brenwick
