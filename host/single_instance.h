// The hand-over record a later launch sends to the running instance, and the
// running instance's receiving side.
//
// The record is the same on every platform: mark 1542 and the UTF-8 text
// "working folder|arg0|arg1|..." ended by one NUL byte. "|" is not escaped,
// so an argument holding "|" arrives split at it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"
#include "shell/shell.h"

namespace brenwick {

// The mark of a hand-over; messages with any other mark are answered and
// ignored.
inline constexpr std::uint32_t k_handover_mark = 1542;

// What a later launch hands over.
struct handover {
    std::string working_folder;     // empty when the sender could not read it
    std::vector<std::string> args;  // the sender's arguments, program path first
};

// The record's bytes: working folder, "|", the arguments joined with "|",
// and one NUL byte.
std::string encode_handover(std::string_view working_folder, const std::vector<std::string>& args);

// Reads `data` up to its first NUL byte (all of it when there is none) as
// UTF-8, invalid sequences replaced by U+FFFD, and splits it at every "|":
// the first piece is the working folder, the rest are the arguments.
handover decode_handover(std::string_view data);

// The message this launch would hand over: mark 1542 and the record of the
// current working folder (empty when unreadable or not valid UTF-8) and
// `args`.
platform::instance_message current_handover_message(const std::vector<std::string>& args);

// Called on the main thread for each hand-over.
using second_instance_handler = std::function<void(const handover&)>;

// The listener's receiver for the running instance: a hand-over is decoded
// and `handler` runs on the main thread through `shell.post`; the later
// launch is answered only after the handler has run. Other marks are
// answered at once and ignored. `shell` must outlive the listener.
platform::message_receiver make_handover_receiver(shell::window_shell& shell,
                                                  second_instance_handler handler);

}  // namespace brenwick
