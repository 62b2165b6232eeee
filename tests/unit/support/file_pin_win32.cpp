// Pinning a file on Windows: while a handle opened without
// FILE_SHARE_DELETE is open, neither the file nor its folders can be
// removed.
#include "file_pin.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::test {

std::unique_ptr<file_pin> pin_file(const std::filesystem::path& file) {
    auto handle = std::make_shared<platform::unique_handle>(platform::owned_file_handle(
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!*handle)
        return nullptr;
    return std::make_unique<file_pin>([handle] { handle->reset(); });
}

}  // namespace brenwick::test
