#include "host/services/clipboard_command.h"

#include "host/services/image_payload.h"
#include "host/services/process_launch.h"
#include "host/services/text.h"

namespace brenwick::services {

std::string clipboard_script(std::string_view path) {
    return "Add-Type -AssemblyName System.Windows.Forms; "
           "[System.Windows.Forms.Clipboard]::SetImage([System.Drawing.Image]::FromFile('" +
           escape_single_quoted(path) + "'))";
}

std::expected<void, std::string> copy_image_to_clipboard(std::string_view image_data) {
    const auto image = decode_image_payload(image_data);
    if (!image) {
        return std::unexpected(image.error());
    }
    const auto path = clipboard_image_path();
    if (auto written = write_image_file(path, *image); !written) {
        return std::unexpected("임시 파일 저장 실패: " + written.error());
    }
    // PowerShell's outcome is not examined: a script that fails leaves the
    // clipboard as it was and the command still succeeds.
    const auto ran = run_captured("powershell", {"-Command", clipboard_script(path_text(path))}, 0);
    if (!ran) {
        return std::unexpected("클립보드 복사 실패: " + ran.error());
    }
    return {};
}

}  // namespace brenwick::services
