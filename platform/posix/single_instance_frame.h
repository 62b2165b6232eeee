// The frame a later launch sends to the running instance over the POSIX
// single-instance socket: mark (little-endian u32), length (little-endian
// u32), then that many bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/single_instance.h"

namespace brenwick::platform {

// Above the kernel's limit for a command line (ARG_MAX, 2 MiB by default),
// so any launch fits; more would only be a peer filling our memory.
inline constexpr std::size_t k_max_instance_frame_bytes = 4 * 1024 * 1024;

// The frame of `message`; nothing when its data exceeds the limit.
std::optional<std::string> encode_instance_frame(const instance_message& message);

// Reads one frame from the stream socket `fd` by `deadline`; nothing when
// the stream ends early, the length exceeds the limit, or time runs out.
// Bytes after the frame stay unread.
std::optional<instance_message> read_instance_frame(int fd,
                                                    std::chrono::steady_clock::time_point deadline);

}  // namespace brenwick::platform
