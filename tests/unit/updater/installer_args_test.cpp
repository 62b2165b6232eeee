/*
 * Pins the command lines given to the nsis and msi installers. Each program argument is first
 * escaped by the rule of its installer; nsis_arguments and msi_arguments then place the results
 * among the switches, and join_arguments puts blanks between the parts. The expected strings are
 * compared whole, so a change in order fails as much as a change in quoting.
 */
#include "updater/installer_args.h"

#include <gtest/gtest.h>

#include "platform/utf8_path.h"

namespace brenwick::updater {
namespace {

struct escape_case {
    const char* name;
    const char* arg;
    const char* nsis;
    const char* msi;
};

class installer_escapes : public testing::TestWithParam<escape_case> {};

TEST_P(installer_escapes, follow_each_installers_rule) {
    EXPECT_EQ(escape_nsis_argument(GetParam().arg), GetParam().nsis);
    EXPECT_EQ(escape_msi_argument(GetParam().arg), GetParam().msi);
}

INSTANTIATE_TEST_SUITE_P(
    rules, installer_escapes,
    testing::Values(escape_case{"empty", "", R"("")", R"("""")"},
                    escape_case{"plain", "plain", "plain", "plain"},
                    escape_case{"slash", "quillo://login?memNo=7", R"("quillo://login?memNo=7")",
                                "quillo://login?memNo=7"},
                    escape_case{"space", "two words", R"("two words")", R"(""two words"")"},
                    escape_case{"tab", "tab\there", "\"tab\there\"", "tab\there"},
                    escape_case{"quotes", R"(say"hi")", R"(say\"hi\")", R"(""say""""hi"""""")"},
                    escape_case{"backslash_before_quote", R"(a\"b)", R"(a\\\"b)", R"(""a\""""b"")"},
                    escape_case{"trailing_backslash", R"(C:\dir\)", R"(C:\dir\)", R"(C:\dir\)"},
                    escape_case{"trailing_backslash_quoted", R"(C:\my dir\)", R"("C:\my dir\\")",
                                R"(""C:\my dir\"")"},
                    escape_case{"dash_name_value", "-name=two words", R"("-name=two words")",
                                R"(-name=""two words"")"},
                    escape_case{"dash_value_with_equals", "-flag=a=b c", R"("-flag=a=b c")",
                                R"(-flag=""a=b c"")"},
                    escape_case{"name_value_without_dash", "name=two words", R"("name=two words")",
                                R"(""name=two words"")"}),
    [](const testing::TestParamInfo<escape_case>& test_info) { return test_info.param.name; });

TEST(installer_arguments, nsis_passive_with_deep_link) {
    const std::vector<std::string> program_args{"quillo://login?memNo=7&memName=x"};
    EXPECT_EQ(join_arguments(nsis_arguments(install_mode::passive, program_args, {})),
              R"(/P /R /UPDATE /ARGS "quillo://login?memNo=7&memName=x")");
}

// Extra arguments come last, after the program's own. The basic_ui mode adds neither a mode switch
// nor /R, and /ARGS stays even with nothing after it.
TEST(installer_arguments, nsis_modes_and_extra_arguments) {
    EXPECT_EQ(join_arguments(nsis_arguments(install_mode::quiet, {"a b"}, {"/D=x"})),
              R"(/S /R /UPDATE /ARGS "a b" /D=x)");
    EXPECT_EQ(join_arguments(nsis_arguments(install_mode::basic_ui, {}, {})), "/UPDATE /ARGS");
}

TEST(installer_arguments, msi_passive_with_deep_link) {
    // Paths meet UTF-8 text only through the platform's conversion; a plain
    // char literal would go through the ANSI code page on Windows.
    const auto package = platform::path_from_utf8("/tmp/x/브렌윅-1.0.2-installer.msi");
    // All program arguments share one property, joined by a blank. The three quotes at the end are
    // the doubled one that closes "two words" and the one that closes the property.
    EXPECT_EQ(join_arguments(msi_arguments(package, install_mode::passive,
                                           {"quillo://login?memNo=7", "two words"}, {})),
              "/i \"/tmp/x/브렌윅-1.0.2-installer.msi\" /passive /promptrestart AUTOLAUNCHAPP=True "
              "LAUNCHAPPARGS=\"quillo://login?memNo=7 \"\"two words\"\"\"");
}

// Here the extra arguments stand before AUTOLAUNCHAPP, unlike the nsis order.
TEST(installer_arguments, msi_modes_and_extra_arguments) {
    EXPECT_EQ(join_arguments(msi_arguments("p.msi", install_mode::quiet, {}, {"X=1"})),
              "/i \"p.msi\" /quiet /promptrestart X=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    // Index 2 is the mode switch, after "/i" and the package.
    EXPECT_EQ(msi_arguments("p.msi", install_mode::basic_ui, {}, {})[2], "/qb+");
}

TEST(installer_arguments, msiexec_location) {
    EXPECT_EQ(msiexec_program(std::nullopt), std::filesystem::path("msiexec.exe"));
    // Built with the path operator, as the separator it inserts differs between systems.
    EXPECT_EQ(msiexec_program("C:\\Windows"),
              std::filesystem::path("C:\\Windows") / "System32" / "msiexec.exe");
}

}  // namespace
}  // namespace brenwick::updater
