#include "shell/webview2/runtime.h"

#include "platform/program_module.h"
#include "shell/webview2/dialogs.h"

namespace brenwick::shell::webview2 {
namespace {

using version_fn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

}  // namespace

std::expected<std::string, runtime_failure> installed_runtime_version() {
    // Beside the program only: the loader decides which browser code runs.
    auto version = platform::load_program_module("WebView2Loader.dll",
                                                 "GetAvailableCoreWebView2BrowserVersionString");
    if (!version)
        return std::unexpected(runtime_failure{runtime_problem::loader_missing, version.error()});
    LPWSTR installed = nullptr;
    const HRESULT hr = reinterpret_cast<version_fn>(*version)(nullptr, &installed);
    const std::string text = take_text(installed);
    if (FAILED(hr) || text.empty()) {
        return std::unexpected(
            runtime_failure{runtime_problem::runtime_missing,
                            "no WebView2 runtime is installed" +
                                (FAILED(hr) ? ": " + hresult_error_text(hr) : std::string())});
    }
    return text;
}

std::expected<create_environment_fn, runtime_failure> find_runtime() {
    if (auto installed = installed_runtime_version(); !installed)
        return std::unexpected(installed.error());
    auto create = platform::load_program_module("WebView2Loader.dll",
                                                "CreateCoreWebView2EnvironmentWithOptions");
    if (!create)
        return std::unexpected(runtime_failure{runtime_problem::loader_missing, create.error()});
    return reinterpret_cast<create_environment_fn>(*create);
}

bool means_runtime_missing(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
}

std::string runtime_problem_message(runtime_problem problem) {
    if (problem == runtime_problem::loader_missing) {
        return "브렌윅의 설치 파일 가운데 WebView2Loader.dll을 찾을 수 없습니다.\n\n"
               "브렌윅을 다시 설치해 주세요.";
    }
    return "브렌윅을 실행하려면 Microsoft Edge WebView2 런타임이 필요합니다.\n\n"
           "이 컴퓨터에는 WebView2 런타임이 없거나, 브렌윅이 쓸 수 없는 오래된 버전만 있습니다. "
           "Microsoft 웹사이트(https://developer.microsoft.com/microsoft-edge/webview2/)에서 "
           "\"Evergreen 부트스트래퍼\"를 내려받아 설치한 다음 브렌윅을 다시 실행해 주세요.\n\n"
           "Windows 10과 Windows 11에는 보통 이미 설치되어 있으며, Windows 업데이트로도 받을 수 "
           "있습니다.";
}

void show_runtime_problem(runtime_problem problem) {
    show_error(nullptr, runtime_problem_message(problem));
}

}  // namespace brenwick::shell::webview2
