// The security descriptor an owner-only folder is made with on Windows
// (create_owner_only_folder): its own access list, protected from the
// parent's, with one entry that gives the user everything. Apart from the
// folder so that tests can read back what is built: Wine keeps no access
// list of a folder's own, so there the descriptor is what can be checked.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/win32/win32_handles.h"

namespace brenwick::platform {

// The SID of the user the process runs as, in its text form ("S-1-5-21-…").
// Fails with the system's text.
std::expected<std::wstring, std::string> current_user_sid();

// The descriptor's text (SDDL) for the user `sid` (text form): only a
// discretionary list, protected ("P"), one entry allowing full file access
// ("FA") that folders and files made inside inherit ("OICI").
std::wstring owner_only_sddl(std::wstring_view sid);

// The self-relative descriptor made from owner_only_sddl(sid), in
// LocalAlloc memory. Fails with the system's text for a `sid` that is not
// exactly one SID.
std::expected<local_memory<void>, std::string> owner_only_descriptor(std::wstring_view sid);

}  // namespace brenwick::platform
