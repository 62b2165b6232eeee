// Finding the WebView2 runtime through the SDK's loader DLL beside the
// program, and what the user is told when it cannot be found.
#pragma once

#include <expected>
#include <string>

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

using create_environment_fn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

enum class runtime_problem {
    loader_missing,   // WebView2Loader.dll is not beside the program
    runtime_missing,  // no WebView2 runtime, or none this program can use
};

struct runtime_failure {
    runtime_problem problem;
    std::string detail;  // for the log
};

// Loads the loader DLL from the program's folder and asks it for an
// installed runtime. On success gives the loader's environment factory.
std::expected<create_environment_fn, runtime_failure> find_runtime();

// The installed runtime's version ("131.0.2903.112"), as the loader DLL
// reports it.
std::expected<std::string, runtime_failure> installed_runtime_version();

// True when an environment creation failed because no usable runtime is
// installed (the loader's answer for a missing or too old runtime).
bool means_runtime_missing(HRESULT hr);

// The Korean message box text for the user: what is missing, how to get it.
std::string runtime_problem_message(runtime_problem problem);

// Shows the problem in a message box (the program has no window yet).
void show_runtime_problem(runtime_problem problem);

}  // namespace brenwick::shell::webview2
