#include "host/services/print_commands.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/os_error.h"
#include "host/log.h"
#include "host/services/image_payload.h"
#include "host/services/process_launch.h"
#include "host/services/text.h"
#include "platform/folder_listing.h"
#include "platform/utf8_path.h"

namespace brenwick::services {
namespace {

constexpr std::uint8_t k_png_signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The extension after the last dot; a name whose only dot leads has none.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    // The view points into `name`, so the caller's string must outlive it; a trailing dot gives an
    // empty extension.
    return name.substr(dot + 1);
}

std::expected<std::string, std::string> store_picture(print_batch& batch,
                                                      std::span<const std::uint8_t> image) {
    const std::filesystem::path folder = print_folder();
    if (folder.empty()) {
        return std::unexpected("임시 파일 저장 실패: " + std::string(k_no_temp_folder));
    }
    return batch.store_next([&](std::uint32_t number) -> std::expected<std::string, std::string> {
        std::error_code ignored;
        if (number == 1) {
            std::filesystem::remove_all(folder, ignored);
        }
        std::filesystem::create_directories(folder, ignored);
        const auto path = folder / print_file_name(number, image_extension(image));
        if (auto written = write_image_file(path, image); !written) {
            return std::unexpected("임시 파일 저장 실패: " + written.error());
        }
        return path_text(path);
    });
}

}  // namespace

std::string print_file_name(std::uint32_t number, std::string_view extension) {
    std::string digits = std::to_string(number);
    // The guard keeps the unsigned 3 - size from wrapping for longer numbers: 7 gets two zeros and
    // becomes 007, while 1000 stays as it is.
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return "print_" + digits + "." + std::string(extension);
}

std::string_view image_extension(std::span<const std::uint8_t> bytes) {
    // The length test runs first, so the comparison never reads past the end of a short input. A
    // bare eight-byte signature with nothing after it counts as jpg.
    const bool png = bytes.size() >= 9 && std::equal(std::begin(k_png_signature),
                                                     std::end(k_png_signature), bytes.begin());
    return png ? "png" : "jpg";
}

std::expected<std::string, std::string> print_borderless(app_state& state,
                                                         std::string_view image_data) {
    log_line("🖨️ print_borderless 호출됨");
    const auto image = decode_image_payload(image_data);
    if (!image) {
        return std::unexpected(image.error());
    }
    log_line("🖨️ 이미지 크기: " + std::to_string(image->size()) + " bytes");
    auto stored = store_picture(state.batch(), *image);
    if (stored) {
        log_line("🖨️ 임시 파일 저장: " + quoted_path(*stored));
    }
    return stored;
}

std::string print_wizard_script(const std::vector<std::string>& pictures) {
    std::string script = "$v = New-Object -ComObject WIA.Vector; ";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The first Add takes no separator because the opening statement already ends in one;
        // later ones bring their own, as in $v.Add('a'); $v.Add('b').
        script += (i == 0 ? "" : "; ") + ("$v.Add('" + escape_single_quoted(pictures[i]) + "')");
    }
    script +=
        "; $dialog = New-Object -ComObject WIA.CommonDialog; $dialog.ShowPhotoPrintingWizard($v)";
    return script;
}

std::expected<void, std::string> execute_print(app_state& state,
                                               shell::desktop_operations& desktop) {
    const std::filesystem::path folder = print_folder();
    if (folder.empty()) {
        return std::unexpected("폴더 읽기 실패: " + std::string(k_no_temp_folder));
    }
    const auto entries = platform::list_folder(folder);
    if (!entries) {
        return std::unexpected("폴더 읽기 실패: " + entries.error());
    }
    std::vector<std::string> pictures;
    for (const auto& entry : *entries) {
        const std::string name = platform::utf8_from_path(entry.filename());
        const auto extension = extension_of(name);
        if (extension == "jpg" || extension == "png") {
            pictures.push_back(path_text(entry));
        }
    }
    if (pictures.empty()) {
        return std::unexpected(std::string("인쇄할 이미지가 없습니다."));
    }
    log_line("🖨️ 인쇄할 파일 " + std::to_string(pictures.size()) + "개");
    log_line("🖨️ PowerShell 스크립트 실행");
    if (auto started = desktop.print_pictures(pictures); !started) {
        return std::unexpected("PowerShell 실행 실패: " + started.error());
    }
    state.batch().end();
    return {};
}

std::expected<void, std::string> open_print_folder(app_state& state,
                                                   shell::desktop_operations& desktop) {
    const std::filesystem::path folder_path = print_folder();
    if (folder_path.empty()) {
        return std::unexpected("폴더 열기 실패: " + std::string(k_no_temp_folder));
    }
    const std::string folder = path_text(folder_path);
    log_line("🖨️ 인쇄 폴더 열기: " + quoted_path(folder));
    if (auto shown = desktop.show_folder(folder); !shown) {
        return std::unexpected("폴더 열기 실패: " + shown.error());
    }
    state.batch().end();
    return {};
}

}  // namespace brenwick::services
