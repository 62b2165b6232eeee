// One running instance per user. A later launch hands one message (its
// working folder and arguments, built by the host) to the running instance
// and ends.
//
// On POSIX the lock is an flock()ed file and the receiver a Unix-domain
// socket, both in the per-user runtime folder; the later launch waits for a
// one-byte answer. On Windows the lock is a named mutex and the receiver a
// hidden message window reached with WM_COPYDATA.
//
// This runs before the toolkit is loaded and must stay free of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace brenwick::platform {

// One hand-over message: a mark telling what it is, and its bytes.
struct instance_message {
    std::uint32_t mark = 0;
    std::string data;
};

// The answer owed to the later launch that sent one message. Copies share
// it. `send` answers (once; later calls do nothing) and may be called from
// any thread. When the last copy goes unanswered the connection is closed,
// which the later launch reads as "not handled".
class message_reply {
public:
    explicit message_reply(std::function<void()> send_answer) : m_state(std::make_shared<state>()) {
        m_state->send_answer = std::move(send_answer);
    }

    void send() const {
        std::call_once(m_state->once, [this] {
            if (m_state->send_answer)
                m_state->send_answer();
        });
    }

private:
    struct state {
        std::once_flag once;
        std::function<void()> send_answer;
    };
    std::shared_ptr<state> m_state;
};

// Called on the listener thread for each message from a same-user peer.
// Must not throw; must see to it that `reply.send()` is called once the
// message has been handled (from any thread, at any later time).
using message_receiver = std::function<void(instance_message message, message_reply reply)>;

// The running instance's side: holds the lock and the receiving socket from
// the decision until destruction, which stops listening (as
// `stop_listening`) and releases the lock.
class single_instance_primary {
public:
    virtual ~single_instance_primary() = default;

    // Starts the listener thread. Messages that arrived before this call
    // wait in the socket's backlog (on Windows, in the window procedure,
    // while their senders wait). Fails when called twice, after
    // stop_listening, or when the socket (the window) could not be made at
    // lock time.
    virtual std::expected<void, std::string> start_listening(message_receiver receiver) = 0;

    // Stops the listener thread and removes the socket (the window); the
    // lock stays held until destruction. On Windows a message still waiting
    // for its reply is answered as not handled. Once this returns the
    // receiver is never called again, so call it before anything the
    // receiver uses goes away. Later launches meanwhile wait for the lock
    // (up to their answer timeout) and then become the running instance.
    virtual void stop_listening() = 0;
};

enum class instance_role {
    primary,      // we hold the lock; `primary` is set
    handed_over,  // the running instance took the message; exit with status 0
    independent,  // no usable running instance or lock: run on, without a listener
};

struct instance_decision {
    instance_role role = instance_role::independent;
    std::unique_ptr<single_instance_primary> primary;
    std::string reason;  // why `independent` (or why a primary has no socket); else empty
};

struct single_instance_options {
    // Folder holding the lock and the socket; empty for the per-user runtime
    // folder (`single_instance_folder`). Unused on Windows.
    std::filesystem::path folder;
    // How long a later launch waits in all for the running instance to take
    // its message, including the time until it listens (or, while it goes
    // away, until its lock is free), before it gives up and runs on as an
    // independent instance.
    std::chrono::milliseconds answer_timeout{10000};
};

// The per-user folder for the lock and the socket: $XDG_RUNTIME_DIR when set
// to an absolute path, else "<temp>/<identifier>-<uid>", created with mode
// 0700 and refused when it is a link, not ours, or open to others. Empty on
// Windows, where the mutex and the window are named in the user's session.
std::expected<std::filesystem::path, std::string> single_instance_folder(
    std::string_view identifier);

// Takes the lock identifier + "-sim" and opens the socket identifier +
// "-siw" (primary), or sends `message` to the instance holding the lock and
// waits for its answer (handed_over). While the lock is held but nothing
// listens yet (a running instance starting, or one going away that closed
// its socket before freeing the lock), or a connection closes unanswered, it
// tries again for the lock and the socket in turn, so of two launches at
// the same moment one becomes the running instance and the other hands over
// to it. Returns independent when the answer timeout passes that way or
// without an answer, or when the lock cannot be used at all.
instance_decision notify_running_instance_or_lock(std::string_view identifier,
                                                  const instance_message& message,
                                                  const single_instance_options& options = {});

}  // namespace brenwick::platform
