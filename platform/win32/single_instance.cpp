// Single instance on Windows.
//
// The running instance holds the named mutex <id>-sim for its whole life and
// owns a hidden top-level window of class <id>-sic titled <id>-siw. A later
// launch that finds the mutex already made looks the window up with
// FindWindowW and hands its message over as WM_COPYDATA (dwData = mark,
// lpData = bytes) with SendMessageTimeoutW. The window procedure returns 1
// only once the receiver's reply has been sent, which the host does after
// its main thread handled the message, so the later launch knows it was
// handled before it exits; 0 means "not handled".
//
// Scope: an unprefixed mutex name lives in the logon session's own
// namespace and FindWindowW searches only the caller's desktop, so both are
// per user. The window is a real top-level window, not a message-only one,
// because FindWindowW does not see message-only windows; its styles keep it
// off the screen, the taskbar and the focus.
//
// Threads: the window is made at lock time on a thread of its own that runs
// its message loop, so a later launch finds it as early as possible, long
// before the main thread runs the webview's loop. Its procedure waits there
// for start_listening and then for the reply; the later launch waits inside
// SendMessageTimeoutW, which bounds every wait from its side, and further
// launches queue behind it as Windows delivers sent messages one at a time.
//
// Stopping: stop_listening ends any wait in the procedure first (the reply
// may have been posted to a main thread whose loop has already ended), then
// posts a private message that ends the window thread's loop. A message in
// progress is answered 0. The mutex is released only after the window is
// gone.
//
// Races: the mutex is made before the window, and at the end the window
// goes before the mutex. A later launch that finds the mutex but no window,
// or gets 0, is looking at a running instance that is starting or going
// away. It keeps its handle on the mutex (which keeps the mutex alive when
// the holder lets go) and tries, in turn, to take the mutex over and to
// hand over to the window, until one works or the answer timeout passes; so
// two first launches at the same moment give one running instance that
// receives the other's arguments.
//
// Crashes: Windows closes the mutex and destroys the window with the
// process, so a killed instance never blocks the next launch.
#include "platform/single_instance.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "common/os_error.h"
#include "platform/single_instance_retry.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

// Far above Windows' limit for a command line (32767 UTF-16 units), so any
// launch fits; more would only be a peer filling our memory.
constexpr std::size_t k_max_message_bytes = 4 * 1024 * 1024;
// Ends the window thread's loop. Acted on only once stop_listening has begun,
// so another process posting the same number changes nothing.
constexpr UINT k_stop_message = WM_APP + 1;

std::string os_failure(std::string_view what, DWORD code = ::GetLastError()) {
    return std::string(what) + ": " + os_error_text(static_cast<int>(code));
}

// What the window procedure shares with start_listening, stop_listening and
// the replies. Replies may outlive the primary (a task posted to a main
// thread that never ran it), so they hold it shared.
struct listener_state : std::enable_shared_from_this<listener_state> {
    std::mutex mutex;
    std::condition_variable changed;
    message_receiver receiver;  // set once, by start_listening
    bool stopping = false;
};

enum class answer { pending, sent, dropped };

// One message's answer, guarded by the listener's mutex.
struct answer_slot {
    answer value = answer::pending;
};

// Held only by the copies of one message_reply: settles the answer as sent
// on `send`, and as dropped when the last copy goes away unanswered.
class answer_sender {
public:
    answer_sender(std::shared_ptr<listener_state> listener, std::shared_ptr<answer_slot> slot)
        : m_listener(std::move(listener)), m_slot(std::move(slot)) {}
    answer_sender(const answer_sender&) = delete;
    answer_sender& operator=(const answer_sender&) = delete;
    ~answer_sender() { settle(answer::dropped); }

    void settle(answer value) {
        {
            std::lock_guard lock(m_listener->mutex);
            if (m_slot->value == answer::pending)
                m_slot->value = value;
        }
        m_listener->changed.notify_all();
    }

private:
    std::shared_ptr<listener_state> m_listener;
    std::shared_ptr<answer_slot> m_slot;
};

// WM_COPYDATA: hands the message to the receiver and waits for its reply.
// Returns what SendMessageTimeoutW gives the later launch.
LRESULT deliver(listener_state& listener, const COPYDATASTRUCT& copy) {
    if (copy.cbData > k_max_message_bytes || (copy.cbData > 0 && !copy.lpData))
        return 0;
    // No mark of ours is that wide, so it is nobody's hand-over: taken and
    // ignored, as the host does with marks it does not know.
    if (copy.dwData > std::numeric_limits<std::uint32_t>::max())
        return 1;
    // The bytes are Windows' copy, valid only until we return.
    instance_message message{static_cast<std::uint32_t>(copy.dwData),
                             std::string(static_cast<const char*>(copy.lpData), copy.cbData)};
    {
        std::unique_lock lock(listener.mutex);
        listener.changed.wait(lock, [&] { return listener.receiver || listener.stopping; });
        if (listener.stopping)
            return 0;
    }
    auto slot = std::make_shared<answer_slot>();
    message_reply reply([sender = std::make_shared<answer_sender>(
                             listener.shared_from_this(), slot)] { sender->settle(answer::sent); });
    try {
        // Set once and never changed while the window exists, so it is read
        // without the lock, which the reply takes when sent or dropped here.
        listener.receiver(std::move(message), std::move(reply));
    } catch (...) {
        // The receiver's failure stays here; the later launch reads 0.
    }
    std::unique_lock lock(listener.mutex);
    listener.changed.wait(lock,
                          [&] { return slot->value != answer::pending || listener.stopping; });
    return slot->value == answer::sent ? 1 : 0;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* listener = reinterpret_cast<listener_state*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_COPYDATA:
            return listener ? deliver(*listener, *reinterpret_cast<const COPYDATASTRUCT*>(lparam))
                            : 0;
        case k_stop_message:
            if (listener) {
                std::lock_guard lock(listener->mutex);
                if (listener->stopping)
                    ::PostQuitMessage(0);
            }
            return 0;
        case WM_CLOSE:
            // Only stop_listening ends the window, not a close request from
            // outside (taskkill, window tools).
            return 0;
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

using window_made = std::promise<std::expected<HWND, std::string>>;

// The window thread: makes the window, reports it, then runs its loop until
// stop_listening. The window is destroyed here, on the thread that owns it.
void run_window(listener_state* listener, const wchar_t* window_class, const std::wstring& title,
                window_made& made) {
    unique_window window(::CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, window_class,
        title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, this_module(), listener));
    if (!window) {
        made.set_value(std::unexpected(os_failure("CreateWindowExW")));
        return;
    }
    ::SetWindowLongPtrW(window.get(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    made.set_value(window.get());
    MSG queued{};
    while (::GetMessageW(&queued, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&queued);
        ::DispatchMessageW(&queued);
    }
}

class win32_primary final : public single_instance_primary {
public:
    explicit win32_primary(unique_handle mutex)
        : m_mutex(std::move(mutex)), m_listener(std::make_shared<listener_state>()) {}

    ~win32_primary() override {
        stop_listening();
        // Still ours when destroyed on the thread that made it; else harmless.
        ::ReleaseMutex(m_mutex.get());
    }

    // Registers the class and makes the window on its own thread.
    std::expected<void, std::string> open_window(const std::wstring& class_name,
                                                 std::wstring title) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = window_procedure;
        window_class.hInstance = this_module();
        window_class.lpszClassName = class_name.c_str();
        const ATOM atom = ::RegisterClassExW(&window_class);
        if (atom == 0)
            return std::unexpected(os_failure("RegisterClassExW"));
        m_class.reset(class_atom_name(atom));

        window_made made;
        auto window = made.get_future();
        try {
            m_thread =
                std::thread([this, title = std::move(title), made = std::move(made)] mutable {
                    run_window(m_listener.get(), m_class.get(), title, made);
                });
        } catch (const std::system_error& error) {
            return std::unexpected(std::string("thread: ") + error.what());
        }
        auto made_window = window.get();
        if (!made_window) {
            m_thread.join();
            return std::unexpected(made_window.error());
        }
        m_window = *made_window;
        return {};
    }

    std::expected<void, std::string> start_listening(message_receiver receiver) override {
        if (!m_window)
            return std::unexpected("no window to listen on");
        if (!receiver)
            return std::unexpected("no receiver");
        {
            std::lock_guard lock(m_listener->mutex);
            if (m_listener->receiver)
                return std::unexpected("already listening");
            m_listener->receiver = std::move(receiver);
        }
        m_listener->changed.notify_all();
        return {};
    }

    void stop_listening() override {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_listener->mutex);
                m_listener->stopping = true;
            }
            m_listener->changed.notify_all();
            ::PostMessageW(m_window, k_stop_message, 0, 0);
            m_thread.join();
            // What the host's receiver holds goes now, not with the last reply.
            message_receiver released;
            std::lock_guard lock(m_listener->mutex);
            released.swap(m_listener->receiver);
        }
        m_window = nullptr;
        m_class.reset();  // no window of it is left
    }

private:
    unique_handle m_mutex;
    std::shared_ptr<listener_state> m_listener;
    unique_window_class m_class;
    HWND m_window = nullptr;  // owned by m_thread, which destroys it
    std::thread m_thread;
};

using steady = std::chrono::steady_clock;

// The later launch's side: one try to hand `message` to the running
// instance's window, waiting for its answer until `deadline`.
detail::hand_over_attempt try_hand_over(const std::wstring& base, const instance_message& message,
                                        steady::time_point deadline) {
    if (message.data.size() > k_max_message_bytes)
        return {detail::hand_over_outcome::give_up, "hand-over message too large"};
    const HWND window = ::FindWindowW((base + L"-sic").c_str(), (base + L"-siw").c_str());
    if (!window)
        return {detail::hand_over_outcome::try_again, "no window of the running instance"};
    // Windows lets a process take the foreground only when the foreground
    // process allows it; the running instance brings its window to the front.
    if (DWORD process = 0; ::GetWindowThreadProcessId(window, &process) != 0 && process != 0)
        ::AllowSetForegroundWindow(process);

    // Windows only reads lpData, and copies it into the receiving process.
    COPYDATASTRUCT copy{message.mark, static_cast<DWORD>(message.data.size()),
                        const_cast<char*>(message.data.data())};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
    const auto milliseconds =
        static_cast<UINT>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 0x7FFFFFFF));
    DWORD_PTR result = 0;
    // Not SMTO_ABORTIFHUNG: a window thread that waits for start_listening
    // for more than five seconds looks hung to Windows, and the later launch
    // would give up at once instead of waiting its timeout.
    if (::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                              milliseconds, &result) == 0) {
        const DWORD error = ::GetLastError();
        // The window went away between finding and sending, or while the
        // message waited for its answer: the instance is stopping. Windows
        // (and Wine, now and then) reports the second case with no error
        // code at all, before the time ran out.
        const bool time_left = steady::now() < deadline;
        if (error == ERROR_INVALID_WINDOW_HANDLE || !::IsWindow(window) ||
            (error == ERROR_SUCCESS && time_left)) {
            return {detail::hand_over_outcome::try_again,
                    os_failure("the running instance took no message", error)};
        }
        if (error == ERROR_TIMEOUT || error == ERROR_SUCCESS)
            return {detail::hand_over_outcome::give_up, "the running instance did not answer"};
        return {detail::hand_over_outcome::give_up,
                os_failure("the running instance took no message", error)};
    }
    if (result != 1)
        return {detail::hand_over_outcome::try_again,
                "the running instance did not handle the message"};
    return {detail::hand_over_outcome::handed_over, {}};
}

// One try to take over the mutex, without waiting.
detail::lock_attempt try_lock(HANDLE mutex) {
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    // WAIT_ABANDONED: the holder ended without releasing it (a crash).
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return {detail::lock_outcome::taken, {}};
    if (waited == WAIT_FAILED)
        return {detail::lock_outcome::failed, os_failure("WaitForSingleObject")};
    return {detail::lock_outcome::held, {}};
}

}  // namespace

// There is no such folder on Windows: the mutex and the window have names
// of their own in the session.
std::expected<std::filesystem::path, std::string> single_instance_folder(std::string_view) {
    return std::filesystem::path();
}

instance_decision notify_running_instance_or_lock(std::string_view identifier,
                                                  const instance_message& message,
                                                  const single_instance_options& options) {
    const std::wstring base = wide_from_utf8(identifier);
    unique_handle mutex(::CreateMutexW(nullptr, TRUE, (base + L"-sim").c_str()));
    // Read before anything else can change it; it is set even on success.
    const DWORD created = ::GetLastError();
    if (!mutex)
        return detail::independent(os_failure("CreateMutexW", created));
    if (created == ERROR_ALREADY_EXISTS) {
        // The handle is not the owner. Kept open, it keeps the mutex alive
        // when the running instance lets go, so the wait below can take it.
        auto decided = detail::take_lock_or_hand_over(
            [&mutex] { return try_lock(mutex.get()); },
            [&](steady::time_point deadline) { return try_hand_over(base, message, deadline); },
            options.answer_timeout);
        if (decided)
            return std::move(*decided);
    }
    auto primary = std::make_unique<win32_primary>(std::move(mutex));
    instance_decision decision{instance_role::primary, nullptr, {}};
    if (auto opened = primary->open_window(base + L"-sic", base + L"-siw"); !opened)
        decision.reason = opened.error();
    decision.primary = std::move(primary);
    return decision;
}

}  // namespace brenwick::platform
