// How the running program is installed: for the whole machine or for one
// user, and what the running user may do with its folder. The update check
// and the diagnosis both ask.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brenwick::platform {

struct installation_facts {
    std::filesystem::path program_folder;  // empty when unknown
    // Windows: the folder is under Program Files, or not under the user's
    // profile. Linux: the program lies under /usr, where the package puts it.
    bool per_machine = false;
    // Windows only (empty elsewhere): whether the running user could create
    // a file in the program folder just now.
    std::optional<bool> folder_writable;
    // Windows only (empty elsewhere): whether the user's token is an
    // administrator's, limited by UAC or already elevated.
    std::optional<bool> can_elevate;
    // The token's elevation in words, for the report ("limited", "full",
    // "default"), or why it could not be read; empty when not asked.
    std::string elevation;
};

// Looks at the running program's installation afresh (a file is created
// and removed in its folder on Windows, see the backend).
installation_facts read_installation_facts();

}  // namespace brenwick::platform
