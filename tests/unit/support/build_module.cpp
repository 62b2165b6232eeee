// A module for the build-identity tests, made three times: naming the
// program's build (BRENWICK_TEST_OWN_BUILD), naming another build
// (BRENWICK_TEST_OTHER_BUILD), or, like a module made before modules named
// their build, naming none. Its entry must only ever be called in the
// first. Where the linker allows it, a fourth names the program's build but
// calls a function no library provides (BRENWICK_TEST_UNRESOLVED_BUILD).
#include "platform/module_export.h"

#if defined(BRENWICK_TEST_OWN_BUILD)
BRENWICK_MODULE_BUILD_ENTRY()
#elif defined(BRENWICK_TEST_UNRESOLVED_BUILD)
BRENWICK_MODULE_BUILD_ENTRY()
extern "C" int brenwick_test_function_nothing_provides();
#elif defined(BRENWICK_TEST_OTHER_BUILD)
BRENWICK_MODULE_EXPORT const char* brenwick_module_build() {
    return "0.0.1+another-build";
}
#endif

BRENWICK_MODULE_EXPORT int brenwick_test_entry() {
#if defined(BRENWICK_TEST_UNRESOLVED_BUILD)
    return brenwick_test_function_nothing_provides();
#else
    return 42;
#endif
}
