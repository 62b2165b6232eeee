// Saving an image into a folder the user picks in a dialog, and the last
// folder chosen.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/app_state.h"
#include "shell/shell.h"

namespace brenwick::services {

// The dialog script starting in `folder` (apostrophes doubled); it prints
// the chosen folder, or an empty line when the dialog is cancelled.
std::string folder_dialog_script(std::string_view folder);

// The final file-name component of `name` by Windows path rules: a drive
// ("C:") and everything up to the last "\" or "/" are dropped.
std::string final_file_name(std::string_view name);

// Where the dialog starts when no folder was chosen yet: the user's
// Downloads folder, else the current folder.
std::filesystem::path default_save_folder();

// The name a tool's `filename` is saved under: its final component without
// control and invisible formatting characters (platform/file_names.h), or
// the failure "파일 저장 실패: " + why when the desktop would run or
// interpret a file of that name.
std::expected<std::string, std::string> saved_file_name(std::string_view filename);

// Has `desktop` show its folder chooser (the folder browser script on
// Windows), remembers the chosen folder in `state`, then writes the
// payload's picture there under saved_file_name(filename), marks it as
// come from `source_address` (the tool's; platform/zone_mark.h) and answers
// the file's full path. A name that is refused writes nothing. Fails with
// "폴더 선택 실패: ...", "폴더 선택이 취소되었습니다.", "Base64 디코딩 실패: ..." or
// "파일 저장 실패: ...". A mark that cannot be written is logged only: the
// folder may be on a drive that keeps none.
std::expected<std::string, std::string> save_to_folder(app_state& state,
                                                       shell::desktop_operations& desktop,
                                                       std::string_view image_data,
                                                       std::string_view filename,
                                                       std::string_view source_address = {});

}  // namespace brenwick::services
