#include "shell/webview2/creation_retry.h"

#include <cstdio>

#include "common/os_error.h"

namespace brenwick::shell::webview2 {

std::chrono::milliseconds creation_pause(int attempt) {
    return std::chrono::milliseconds(250) * (1 << (attempt > 1 ? attempt - 1 : 0));
}

std::optional<std::chrono::milliseconds> next_creation_attempt(HRESULT hr, int failed) {
    // Another process uses the folder with other options: it stays so.
    if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || failed >= k_creation_attempts)
        return std::nullopt;
    return creation_pause(failed);
}

std::string creation_failure_text(const std::string& label, const std::string& user_data_folder,
                                  HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text = label.empty() ? "" : "창(" + label + ")의 WebView를 만들지 못했습니다.\n\n";
    if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_STATE))
        text += "다른 프로그램이 다른 설정으로 사용자 데이터 폴더를 쓰고 있습니다.\n";
    text += "사용자 데이터 폴더: " + (user_data_folder.empty() ? "(기본)" : user_data_folder) +
            "\n오류: " + code + " " + hresult_error_text(hr);
    return text;
}

}  // namespace brenwick::shell::webview2
