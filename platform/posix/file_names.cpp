// A Linux desktop runs launchers (.desktop), shell scripts, self-extracting
// installers and AppImages when they are opened, and a file whose name
// starts with a dot is hidden from the user (and may be a shell's or a
// program's settings, ".bashrc").
#include "platform/file_names_table.h"

namespace brenwick::platform {
namespace {

constexpr std::string_view k_extensions[] = {".desktop", ".sh", ".run", ".appimage"};
constexpr file_name_rules k_rules{k_extensions, {}, true};

}  // namespace

const file_name_rules& desktop_file_name_rules() {
    return k_rules;
}

}  // namespace brenwick::platform
