#include "host/services/share_command.h"

#include "host/services/process_launch.h"

namespace brenwick::services {

std::string share_script(std::string_view url, std::string_view title, std::string_view text) {
    const std::string u = escape_double_quoted(url, false);
    const std::string t = escape_double_quoted(title, false);
    // Only this value has its line feeds turned into backtick-n, which keeps its assignments on
    // one script line. A dollar sign gets a backtick in all three values, so "$5" stays text
    // instead of being expanded as a variable.
    const std::string x = escape_double_quoted(text, true);
    const std::string indent(12, ' ');
    const std::string lines[] = {
        "",
        indent + "Add-Type -AssemblyName PresentationCore,PresentationFramework",
        indent,
        indent +
            "$dataPackage = [Windows.ApplicationModel.DataTransfer.DataPackage, "
            "Windows.ApplicationModel.DataTransfer, ContentType=WindowsRuntime]::new()",
        indent + "$dataPackage.SetText(\"" + x + "\")",
        indent + "$dataPackage.SetWebLink([Uri]::new(\"" + u + "\"))",
        indent + "$dataPackage.Properties.Title = \"" + t + "\"",
        indent + "$dataPackage.Properties.Description = \"" + x + "\"",
        indent,
        indent +
            "[Windows.ApplicationModel.DataTransfer.Clipboard, "
            "Windows.ApplicationModel.DataTransfer, "
            "ContentType=WindowsRuntime]::SetContent($dataPackage)",
        indent,
        indent +
            "[System.Windows.MessageBox]::Show(\"클립보드에 복사되었습니다!`n`n메신저나 메일에 "
            "붙여넣기 하세요.\", \"공유\", \"OK\", \"Information\")",
        indent,
    };
    std::string script;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        // Newlines go between the lines only; the empty first entry makes the script start with
        // one, and nothing follows the last indent.
        script += (i == 0 ? "" : "\n") + lines[i];
    }
    return script;
}

std::expected<void, std::string> share_url(shell::desktop_operations& desktop, std::string_view url,
                                           std::string_view title, std::string_view text) {
    const auto started = desktop.share(std::string(url), std::string(title), std::string(text));
    if (!started) {
        return std::unexpected("공유 실패: " + started.error());
    }
    return {};
}

}  // namespace brenwick::services
