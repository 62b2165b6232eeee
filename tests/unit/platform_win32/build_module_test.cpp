// Our own modules are used only when they come from the program's build.
#include "build_module_cases.h"

namespace brenwick {
namespace {

TEST(load_own_module, takes_only_a_module_of_the_programs_build) {
    test::check_build_modules("platform_win32_tests_", ".dll");
}

}  // namespace
}  // namespace brenwick
