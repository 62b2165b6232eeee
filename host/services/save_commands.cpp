#include "host/services/save_commands.h"

#include "host/log.h"
#include "host/services/image_payload.h"
#include "host/services/process_launch.h"
#include "host/services/text.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/utf8_path.h"
#include "platform/zone_mark.h"

namespace brenwick::services {
namespace {

bool is_drive_prefix(std::string_view name) {
    // A name shorter than two characters leaves c as NUL, which fails the letter test, so name[1]
    // is not read.
    const char c = name.size() >= 2 ? name[0] : '\0';
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

}  // namespace

std::string folder_dialog_script(std::string_view folder) {
    return "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
           "System.Windows.Forms.FolderBrowserDialog; $f.SelectedPath = '" +
           escape_single_quoted(folder) +
           "'; if($f.ShowDialog() -eq 'OK'){ $f.SelectedPath } else { '' }";
}

std::string final_file_name(std::string_view name) {
    // The drive goes first because "C:photo.png" has no separator for the search below to find.
    // "C:\a\b.png" ends as "b.png", and "a/" as an empty string.
    if (is_drive_prefix(name)) {
        name.remove_prefix(2);
    }
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    return std::string(name);
}

std::expected<std::string, std::string> saved_file_name(std::string_view filename) {
    // Reduced first, so that what is checked is what is written.
    std::string name = platform::without_hidden_characters(final_file_name(filename));
    if (const std::string reason = platform::runnable_name_reason(name); !reason.empty())
        return std::unexpected("파일 저장 실패: " + reason);
    return name;
}

std::filesystem::path default_save_folder() {
    auto downloads = platform::downloads_folder();
    return downloads.empty() ? platform::current_folder() : downloads;
}

std::expected<std::string, std::string> save_to_folder(app_state& state,
                                                       shell::desktop_operations& desktop,
                                                       std::string_view image_data,
                                                       std::string_view filename,
                                                       std::string_view source_address) {
    const auto remembered = state.last_folder();
    const std::string start = remembered ? *remembered : path_text(default_save_folder());
    const auto chosen = desktop.choose_folder(start);
    if (!chosen) {
        return std::unexpected("폴더 선택 실패: " + chosen.error());
    }
    if (chosen->empty()) {
        return std::unexpected(std::string("폴더 선택이 취소되었습니다."));
    }
    // Remembered before the picture is even decoded, whatever follows.
    state.set_last_folder(*chosen);
    const auto image = decode_image_payload(image_data);
    if (!image) {
        return std::unexpected(image.error());
    }
    // Only the final component is kept, so the file lands directly in the
    // chosen folder; "", "." and ".." name the folder itself and fail below.
    const auto name = saved_file_name(filename);
    if (!name) {
        return std::unexpected(name.error());
    }
    const auto path = platform::path_from_utf8(*chosen) / platform::path_from_utf8(*name);
    if (auto written = write_image_file(path, *image); !written) {
        return std::unexpected("파일 저장 실패: " + written.error());
    }
    if (auto marked = platform::mark_from_internet(path, source_address); !marked) {
        log_line("💾 인터넷 영역 표시 실패: " + quoted_path(path_text(path)) + ": " +
                 marked.error());
    }
    return path_text(path);
}

}  // namespace brenwick::services
