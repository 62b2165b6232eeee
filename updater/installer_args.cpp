#include "updater/installer_args.h"

#include "platform/utf8_path.h"

namespace brenwick::updater {

std::string escape_nsis_argument(std::string_view arg) {
    const bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    if (quote) {
        out.append(backslashes * 2, '\\');
        out += '"';
    } else {
        out.append(backslashes, '\\');
    }
    return out;
}

std::string escape_msi_argument(std::string_view arg) {
    if (arg.empty()) {
        return "\"\"\"\"";
    }
    if (arg.find_first_of(" \"") == std::string_view::npos) {
        return std::string(arg);
    }
    std::string escaped;
    for (const char c : arg) {
        escaped += c == '"' ? std::string("\"\"\"\"") : std::string(1, c);
    }
    const auto equals = escaped.find('=');
    if (escaped.starts_with('-') && equals != std::string::npos) {
        return escaped.substr(0, equals + 1) + "\"\"" + escaped.substr(equals + 1) + "\"\"";
    }
    return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> nsis_arguments(install_mode mode,
                                        const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& installer_args) {
    std::vector<std::string> out;
    if (mode == install_mode::passive) {
        out = {"/P", "/R"};
    } else if (mode == install_mode::quiet) {
        out = {"/S", "/R"};
    }
    out.emplace_back("/UPDATE");
    out.emplace_back("/ARGS");
    for (const auto& arg : program_args) {
        out.push_back(escape_nsis_argument(arg));
    }
    out.insert(out.end(), installer_args.begin(), installer_args.end());
    return out;
}

std::vector<std::string> msi_arguments(const std::filesystem::path& package, install_mode mode,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args) {
    const char* mode_switch = mode == install_mode::passive ? "/passive"
                              : mode == install_mode::quiet ? "/quiet"
                                                            : "/qb+";
    std::vector<std::string> out = {"/i", "\"" + platform::utf8_from_path(package) + "\"",
                                    mode_switch, "/promptrestart"};
    out.insert(out.end(), installer_args.begin(), installer_args.end());
    out.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const auto& arg : program_args) {
        escaped.push_back(escape_msi_argument(arg));
    }
    out.push_back("LAUNCHAPPARGS=\"" + join_arguments(escaped) + "\"");
    return out;
}

std::filesystem::path msiexec_program(const std::optional<std::string>& systemroot) {
    if (!systemroot) {
        return "msiexec.exe";
    }
    return std::filesystem::path(*systemroot) / "System32" / "msiexec.exe";
}

std::string join_arguments(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& arg : args) {
        if (!out.empty()) {
            out += ' ';
        }
        out += arg;
    }
    return out;
}

}  // namespace brenwick::updater
