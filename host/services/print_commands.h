// Printing: pictures are stored one by one in the print folder as a batch,
// then the photo printing wizard is started on the folder's pictures, or the
// folder is shown in the file manager. A process-wide count numbers the
// batch and the first picture of a new batch empties the folder.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brenwick::services {

// "print_" + `number` padded with zeros to at least three digits + "." +
// `extension`: print_001.png, print_1000.jpg.
std::string print_file_name(std::uint32_t number, std::string_view extension);

// "png" when the bytes are longer than eight and begin with the PNG
// signature, else "jpg".
std::string_view image_extension(std::span<const std::uint8_t> bytes);

// Stores the payload's picture as the batch's next file and answers its
// full path. Fails with "Base64 디코딩 실패: ..." or "임시 파일 저장 실패: ...".
std::expected<std::string, std::string> print_borderless(std::string_view image_data);

// Starts the photo printing wizard on the folder's .jpg and .png files and
// ends the batch. Fails with "폴더 읽기 실패: ...", "인쇄할 이미지가 없습니다."
// or "PowerShell 실행 실패: ...".
std::expected<void, std::string> execute_print();

// Opens the print folder in the file manager and ends the batch. Fails with
// "폴더 열기 실패: ...".
std::expected<void, std::string> open_print_folder();

}  // namespace brenwick::services
