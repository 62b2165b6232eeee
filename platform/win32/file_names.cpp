// Windows runs or interprets these kinds when a file is opened (the ones
// SmartScreen and the attachment manager treat as dangerous), and reads
// the two folder settings files by their names.
#include "platform/file_names_table.h"

namespace brenwick::platform {
namespace {

constexpr std::string_view k_extensions[] = {
    ".exe",  ".com", ".bat", ".cmd", ".scr", ".pif", ".lnk",       ".url", ".ps1",
    ".psm1", ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh",       ".hta", ".msi",
    ".msp",  ".cpl", ".reg", ".inf", ".scf", ".jar", ".appref-ms",
};
constexpr std::string_view k_names[] = {"desktop.ini", "autorun.inf"};
constexpr file_name_rules k_rules{k_extensions, k_names, false};

}  // namespace

const file_name_rules& desktop_file_name_rules() {
    return k_rules;
}

}  // namespace brenwick::platform
