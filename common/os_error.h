// One form for operating-system errors in failure texts and logs.
#pragma once

#include <string>
#include <system_error>

namespace brenwick {

// The system's message for `code` followed by " (os error N)". `code` is an
// errno value on POSIX and a Windows error code (GetLastError) on Windows.
std::string os_error_text(int code);

// The same for an error code of the system category (the platform's codes
// as above) or of the generic category (errno values, with the C runtime's
// text on Windows); another category's own message otherwise.
std::string os_error_text(const std::error_code& ec);

// The same for the calling thread's last error: errno on POSIX,
// GetLastError() on Windows. Call it right after the failed system call.
// A C runtime call (fopen, std::ofstream) sets errno, which on Windows is
// not the last error: name its failure portably with
// os_error_text(std::error_code(errno, std::generic_category())).
std::string last_os_error_text();

// Windows builds only: the same for a COM result (an HRESULT): a result that wraps a
// Windows error code (FACILITY_WIN32) is that code's text as above; any
// other has the system's message for it (or "Unknown error") followed by
// " (os error 0x80004005)", the result in hexadecimal as Windows writes it.
std::string hresult_error_text(long result);

}  // namespace brenwick
