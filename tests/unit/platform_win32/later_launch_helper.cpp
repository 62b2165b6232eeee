// A later launch for the single-instance tests, in a process of its own as
// a real one is: it hands one message to the running instance and reports
// the decision as its exit status (the instance_role's value).
//
//   single_instance_later <identifier> <mark> <bytes in hex> <answer timeout ms> [<event>]
//
// The named event, when given, is set just before the launch looks for the
// running instance, so a test knows the message is on its way.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/single_instance.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace {

constexpr int k_usage = 64;

template <typename Number>
bool parse(std::string_view text, Number& value, int base = 10) {
    const auto end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    return error == std::errc() && at == end;
}

bool bytes_from_hex(std::string_view hex, std::string& bytes) {
    if (hex == "-")
        return true;  // no bytes
    if (hex.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (!parse(hex.substr(i, 2), value, 16))
            return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6)
        return k_usage;
    brenwick::platform::instance_message message;
    long long timeout = 0;
    if (!parse(argv[2], message.mark) || !bytes_from_hex(argv[3], message.data) ||
        !parse(argv[4], timeout)) {
        return k_usage;
    }
    if (argc == 6) {
        const brenwick::platform::unique_handle event(::OpenEventW(
            EVENT_MODIFY_STATE, FALSE, brenwick::platform::wide_from_utf8(argv[5]).c_str()));
        if (!event || !::SetEvent(event.get()))
            return k_usage;
    }
    const auto decision = brenwick::platform::notify_running_instance_or_lock(
        argv[1], message, {{}, std::chrono::milliseconds(timeout)});
    return static_cast<int>(decision.role);
}
