// Folders that only the user can reach (POSIX). The shared temporary folder
// (/tmp) lets any local user create names in it, so a fixed name there may
// already be another user's folder, or a link that redirects our writes;
// the program's temporary files therefore live only in a folder checked to
// be a real folder of this user that nobody else may enter. Windows needs
// none of this: its temporary folder is inside the user's own profile.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brenwick::platform {

// Succeeds when `folder` (not followed if it is a link) is a folder owned by
// the effective user with mode 0700. Otherwise fails with the reason:
// "<path> is missing" (or another lstat failure), "... is a link",
// "... is not a folder", "... belongs to another user" or
// "... is open to other users (mode 0755)".
std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder);

// Creates `folder` with mode 0700 when it does not exist (its parent must),
// then checks it as above. An existing folder is never changed: one that
// fails the check was made by someone else, or changed since.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// The user's private temporary folder, decided the same way on every call:
// TMPDIR when it is itself a private folder of the user; else
// XDG_RUNTIME_DIR when it is; else the folder "brenwick-<uid>" in TMPDIR
// (else /tmp), created and checked by make_private_folder. Fails with the
// last candidate's reason when none is usable.
std::expected<std::filesystem::path, std::string> private_temp_folder();

}  // namespace brenwick::platform
