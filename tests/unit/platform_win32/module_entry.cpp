// A module for the module-loading tests: its entry point answers with a
// value from its dependency, a DLL that must be found beside it.
#include "platform/module_export.h"

extern "C" __declspec(dllimport) int module_dependency_value();

BRENWICK_MODULE_EXPORT int brenwick_test_entry() {
    return module_dependency_value() + 1;
}
