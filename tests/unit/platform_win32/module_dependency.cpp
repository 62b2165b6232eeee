// The dependency of the test module (module_entry.cpp).
#include "platform/module_export.h"

BRENWICK_MODULE_EXPORT int module_dependency_value() {
    return 41;
}
