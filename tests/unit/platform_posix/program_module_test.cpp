// Our own modules are used only when they come from the program's build.
#include "build_module_cases.h"

namespace brenwick {
namespace {

TEST(load_own_module, takes_only_a_module_of_the_programs_build) {
    test::check_build_modules("platform_posix_tests_", ".so");
}

// Modules load lazily, so the libraries they bring in bind as they are
// used; a module that lacks a function of its own is still refused when it
// loads, naming the function, and nothing of it runs.
TEST(load_own_module, refuses_a_module_lacking_a_function_as_it_loads) {
    const auto loaded = platform::load_own_module("platform_posix_tests_unresolved_build_module.so",
                                                  "brenwick_test_entry");
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().other_build);
    EXPECT_TRUE(loaded.error().text.starts_with("cannot load ")) << loaded.error().text;
    EXPECT_NE(loaded.error().text.find("brenwick_test_function_nothing_provides"),
              std::string::npos)
        << loaded.error().text;
}

}  // namespace
}  // namespace brenwick
