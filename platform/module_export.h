// Marks the entry point of a module that the program loads at run time
// (platform/program_module.h): a C name, visible outside the module.
#pragma once

#include "common/build_identity.h"

#if defined(_WIN32)
#define BRENWICK_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define BRENWICK_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Written once in each module of ours: the entry that names the module's
// build (common/build_identity.h), which load_own_module compares with the
// program's before it calls anything else of the module.
#define BRENWICK_MODULE_BUILD_ENTRY()                            \
    BRENWICK_MODULE_EXPORT const char* brenwick_module_build() { \
        return ::brenwick::build_identity().data();              \
    }
