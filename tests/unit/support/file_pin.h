// A file that cannot be removed for a while, to see what a removal does
// when it fails part of the way. One backend per platform
// (file_pin_posix.cpp, file_pin_win32.cpp).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace brenwick::test {

// Keeps a file from being removed for the life of the object.
class file_pin {
public:
    explicit file_pin(std::function<void()> release) : m_release(std::move(release)) {}
    file_pin(const file_pin&) = delete;
    file_pin& operator=(const file_pin&) = delete;
    ~file_pin() {
        if (m_release)
            m_release();
    }

private:
    std::function<void()> m_release;
};

// Pins the existing `file`: on POSIX an immutable file for root (whom
// permissions don't stop), a read-only parent folder for anyone else; on
// Windows an open handle that does not share deletion. Null when this file
// system cannot pin it.
std::unique_ptr<file_pin> pin_file(const std::filesystem::path& file);

}  // namespace brenwick::test
