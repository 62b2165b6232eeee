#include "updater/winhttp/request_report.h"

// wincrypt.h must follow windows.h.
#include <wincrypt.h>

#include <cstdio>
#include <string>

#include "common/handle.h"
#include "platform/win32/wide_text.h"

namespace brenwick::updater::winhttp {
namespace {

using platform::utf8_from_wide;

void free_certificate(const CERT_CONTEXT* certificate) {
    ::CertFreeCertificateContext(certificate);
}
using certificate_handle = handle<const CERT_CONTEXT, free_certificate>;

void CALLBACK record_step(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* recorder = reinterpret_cast<report_recorder*>(context);
    if (!recorder)
        return;
    connection_report& report = *recorder->report;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_NAME_RESOLVED:
            report.resolved = recorder->elapsed();
            break;
        case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
            report.connected = recorder->elapsed();
            // The address as text (UTF-16, its length in characters).
            if (info && length > 0) {
                const auto* text = static_cast<const wchar_t*>(info);
                std::wstring address(text, length);
                if (const auto nul = address.find(L'\0'); nul != std::wstring::npos)
                    address.resize(nul);
                report.address = utf8_from_wide(address);
            }
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
            if (!report.secured)
                report.secured = recorder->elapsed();
            break;
        case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
            if (!report.answered)
                report.answered = recorder->elapsed();
            break;
        default:
            break;
    }
}

}  // namespace

bool watch_steps(HINTERNET request, report_recorder& recorder) {
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&recorder);
    if (!::WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context),
                            sizeof context)) {
        return false;
    }
    return ::WinHttpSetStatusCallback(
               request, record_step,
               WINHTTP_CALLBACK_FLAG_RESOLVE_NAME | WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER |
                   WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE,
               0) != WINHTTP_INVALID_STATUS_CALLBACK;
}

void record_certificate(HINTERNET request, connection_report& report) {
    certificate_handle certificate;
    DWORD size = sizeof(const CERT_CONTEXT*);
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, certificate.out(),
                              &size) ||
        !certificate) {
        return;
    }
    CERT_NAME_BLOB issuer = certificate->pCertInfo->Issuer;
    const DWORD flags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
    const DWORD length = ::CertNameToStrW(X509_ASN_ENCODING, &issuer, flags, nullptr, 0);
    if (length > 1) {
        std::wstring text(length, L'\0');
        ::CertNameToStrW(X509_ASN_ENCODING, &issuer, flags, text.data(), length);
        text.resize(length - 1);
        report.certificate_issuer = utf8_from_wide(text);
    }
    SYSTEMTIME end{};
    if (::FileTimeToSystemTime(&certificate->pCertInfo->NotAfter, &end)) {
        char text[32];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", end.wYear, end.wMonth,
                      end.wDay, end.wHour, end.wMinute, end.wSecond);
        report.certificate_expiry = text;
    }
}

}  // namespace brenwick::updater::winhttp
