// Writing whole files, and folders and files that no one else may change.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brenwick::platform {

// Creates or replaces the file at `path` with `bytes` and closes it. Fails
// with the system's text (" (os error N)" form), including a failure that
// shows only when the data is flushed at close. On POSIX a symbolic link in
// the file's place is refused (ELOOP) rather than followed.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

// Creates `folder` (its parent must exist) for the user alone: mode 0700 on
// POSIX; on Windows an access list of its own (not inherited from the
// parent) that grants the user full control and nobody else anything, and
// that what is created inside inherits. True when created; false when
// something of that name exists already (never used: someone else may have
// prepared it); fails with the system's text.
std::expected<bool, std::string> create_owner_only_folder(const std::filesystem::path& folder);

// Of the files in `folder` whose names start with `prefix` and end with
// `suffix`, keeps the `keep` that sort last by name and removes the others:
// the newest, for names with a time stamp after the prefix
// ("crash-20261217-101500-42.dmp"). Failures are ignored.
void keep_newest_files(const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view suffix, std::size_t keep);

// While alive, the file it holds can be read and run but not changed,
// renamed or deleted by anyone (Windows: a handle open for reading that
// shares reading only). On POSIX it holds nothing: there the file's
// owner-only folder keeps others out already.
class file_hold {
public:
    file_hold() = default;
    file_hold(file_hold&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    file_hold& operator=(file_hold&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    file_hold(const file_hold&) = delete;
    file_hold& operator=(const file_hold&) = delete;
    ~file_hold();

private:
    friend std::expected<file_hold, std::string> hold_against_writes(
        const std::filesystem::path& file);
    void* m_handle = nullptr;
};

// Holds `file` as file_hold says; fails with the system's text (a file that
// someone has open for writing cannot be held).
std::expected<file_hold, std::string> hold_against_writes(const std::filesystem::path& file);

}  // namespace brenwick::platform
