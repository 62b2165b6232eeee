// Copying an image to the clipboard: the picture is stored as the clipboard
// image file, which the desktop then puts on the clipboard.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace brenwick::services {

// The clipboard script for the image file at `path` (apostrophes doubled).
std::string clipboard_script(std::string_view path);

// Stores the payload's picture as the clipboard image file and has
// `desktop` put it on the clipboard (on Windows the clipboard script,
// waiting for PowerShell to end). Fails with "Base64 디코딩 실패: ...",
// "임시 파일 저장 실패: ..." or "클립보드 복사 실패: ...".
std::expected<void, std::string> copy_image_to_clipboard(shell::desktop_operations& desktop,
                                                         std::string_view image_data);

}  // namespace brenwick::services
