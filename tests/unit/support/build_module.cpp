// A module for the build-identity tests, made three times: naming the
// program's build (BRENWICK_TEST_OWN_BUILD), naming another build
// (BRENWICK_TEST_OTHER_BUILD), or, like a module made before modules named
// their build, naming none. Its entry must only ever be called in the
// first.
#include "platform/module_export.h"

#if defined(BRENWICK_TEST_OWN_BUILD)
BRENWICK_MODULE_BUILD_ENTRY()
#elif defined(BRENWICK_TEST_OTHER_BUILD)
BRENWICK_MODULE_EXPORT const char* brenwick_module_build() {
    return "0.0.1+another-build";
}
#endif

BRENWICK_MODULE_EXPORT int brenwick_test_entry() {
    return 42;
}
