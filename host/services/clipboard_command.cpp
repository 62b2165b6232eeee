#include "host/services/clipboard_command.h"

#include "host/services/image_payload.h"
#include "host/services/process_launch.h"

namespace brenwick::services {

std::string clipboard_script(std::string_view path) {
    return "Add-Type -AssemblyName System.Windows.Forms; "
           "[System.Windows.Forms.Clipboard]::SetImage([System.Drawing.Image]::FromFile('" +
           escape_single_quoted(path) + "'))";
}

std::expected<void, std::string> copy_image_to_clipboard(shell::desktop_operations& desktop,
                                                         std::string_view image_data) {
    const auto image = decode_image_payload(image_data);
    if (!image) {
        return std::unexpected(image.error());
    }
    const auto path = clipboard_image_path();
    if (path.empty()) {
        return std::unexpected("임시 파일 저장 실패: " + std::string(k_no_temp_folder));
    }
    if (auto written = write_image_file(path, *image); !written) {
        return std::unexpected("임시 파일 저장 실패: " + written.error());
    }
    if (auto copied = desktop.copy_image(path); !copied) {
        return std::unexpected("클립보드 복사 실패: " + copied.error());
    }
    return {};
}

}  // namespace brenwick::services
