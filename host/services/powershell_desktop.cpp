#include "host/services/powershell_desktop.h"

#include "host/services/clipboard_command.h"
#include "host/services/print_commands.h"
#include "host/services/process_launch.h"
#include "host/services/save_commands.h"
#include "host/services/share_command.h"
#include "host/services/text.h"

namespace brenwick::services {
namespace {

class powershell_operations final : public shell::desktop_operations {
public:
    std::expected<void, std::string> copy_image(const std::filesystem::path& image_file) override {
        // PowerShell's outcome is not examined: a script that fails leaves
        // the clipboard as it was and the copy still succeeds.
        const auto ran =
            run_captured("powershell", {"-Command", clipboard_script(path_text(image_file))}, 0);
        if (!ran)
            return std::unexpected(ran.error());
        return {};
    }

    std::expected<std::string, std::string> choose_folder(const std::string& start) override {
        // The script prints the chosen folder, or an empty line on cancel;
        // a script that failed and printed nothing counts as cancelled.
        const auto ran = run_captured("powershell", {"-Command", folder_dialog_script(start)}, 0);
        if (!ran)
            return std::unexpected(ran.error());
        return output_text(ran->standard_output);
    }

    std::expected<void, std::string> print_pictures(
        const std::vector<std::string>& pictures) override {
        return start_detached("powershell",
                              {"-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
                               print_wizard_script(pictures)},
                              platform::create_no_window);
    }

    std::expected<void, std::string> show_folder(const std::string& folder) override {
        return start_detached("explorer", {folder}, 0);
    }

    std::expected<void, std::string> share(const std::string& url, const std::string& title,
                                           const std::string& text) override {
        return start_detached(
            "powershell",
            {"-ExecutionPolicy", "Bypass", "-Command", share_script(url, title, text)},
            platform::create_no_window);
    }
};

}  // namespace

shell::desktop_operations& powershell_desktop() {
    static powershell_operations operations;
    return operations;
}

}  // namespace brenwick::services
