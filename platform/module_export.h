// Marks the entry point of a module that the program loads at run time
// (platform/program_module.h): a C name, visible outside the module.
#pragma once

#if defined(_WIN32)
#define BRENWICK_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define BRENWICK_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
