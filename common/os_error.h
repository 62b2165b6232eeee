// One form for operating-system errors in failure texts and logs.
#pragma once

#include <string>
#include <system_error>

namespace brenwick {

// The system's message for `code` followed by " (os error N)".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

// The same for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace brenwick
