// Printing: pictures are stored one by one in the print folder as a batch,
// then the desktop prints the folder's pictures, or shows the folder in the
// file manager. The application state's print batch numbers the pictures,
// and the first picture of a new batch empties the folder.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_state.h"
#include "shell/shell.h"

namespace brenwick::services {

// "print_" + `number` padded with zeros to at least three digits + "." +
// `extension`: print_001.png, print_1000.jpg.
std::string print_file_name(std::uint32_t number, std::string_view extension);

// "png" when the bytes are longer than eight and begin with the PNG
// signature, else "jpg".
std::string_view image_extension(std::span<const std::uint8_t> bytes);

// Stores the payload's picture as the next file of `state`'s batch and
// answers its full path. Fails with "Base64 디코딩 실패: ..." or
// "임시 파일 저장 실패: ...".
std::expected<std::string, std::string> print_borderless(app_state& state,
                                                         std::string_view image_data);

// The PowerShell script that starts the photo printing wizard on `pictures`
// (full paths, apostrophes doubled), in this order.
std::string print_wizard_script(const std::vector<std::string>& pictures);

// Has `desktop` print the folder's .jpg and .png files (the photo printing
// wizard on Windows, the print dialog elsewhere) and ends `state`'s batch
// once that has started. Fails with "폴더 읽기 실패: ...", "인쇄할 이미지가
// 없습니다." or "PowerShell 실행 실패: ..." (the failure text is the same
// whatever the desktop's means).
std::expected<void, std::string> execute_print(app_state& state,
                                               shell::desktop_operations& desktop);

// Has `desktop`'s file manager show the print folder and ends `state`'s
// batch. Fails with "폴더 열기 실패: ...".
std::expected<void, std::string> open_print_folder(app_state& state,
                                                   shell::desktop_operations& desktop);

}  // namespace brenwick::services
