// The app origin in every webview: its requests are answered here from the
// embedded page with the page's policy, never by the network.
#include <shlwapi.h>

#include "shell/app_page.h"
#include "shell/page_rules.h"
#include "shell/webview2/webview_binding.h"

namespace brenwick::shell::webview2 {

HRESULT webview_binding::serve_app_origin() {
    // The app origin is answered here, in every window (a tool window that
    // navigates there gets the page, but no bridge). With the plain filter
    // the runtime raises the event only for requests of the page and its
    // same-origin frames: a service worker's, a shared worker's or a
    // cross-origin frame's request would go out to the network, where the
    // app's host name is this machine's loopback and any local program could
    // answer it. A runtime that can filter by the request's source has it
    // for all of them.
    const std::wstring filter = platform::wide_from_utf8(m_setup.app_prefix + "*");
    if (auto sources = query<ICoreWebView2_22>(m_webview.get(), IID_ICoreWebView2_22)) {
        const HRESULT hr = sources->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        if (SUCCEEDED(hr)) {
            m_remove_filter = [sources, filter] {
                (void)sources->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                    filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
            };
        }
        return hr;
    }
    const HRESULT hr = m_webview->AddWebResourceRequestedFilter(
        filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (SUCCEEDED(hr)) {
        m_remove_filter = [webview = m_webview, filter] {
            (void)webview->RemoveWebResourceRequestedFilter(filter.c_str(),
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        };
    }
    return hr;
}

HRESULT webview_binding::on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com_ptr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request)
        return S_OK;
    const std::string address =
        text_property(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
    if (!is_app_address(address, m_setup.app_prefix))
        return S_OK;  // not ours: the runtime goes on as usual
    const std::string_view page =
        m_setup.page ? std::string_view(*m_setup.page) : std::string_view();
    const page_response answer = serve_app_path(app_path_of(address, m_setup.app_prefix), page,
                                                m_setup.content_security_policy);
    std::string headers;
    for (const auto& [name, value] : answer.headers) headers += name + ": " + value + "\r\n";
    com_ptr<IStream> body = com_ptr<IStream>::adopt(::SHCreateMemStream(
        reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (!body)
        return E_OUTOFMEMORY;
    com_ptr<ICoreWebView2WebResourceResponse> response;
    const std::wstring reason = platform::wide_from_utf8(answer.reason);
    const std::wstring wide_headers = platform::wide_from_utf8(headers);
    const HRESULT hr = m_environment->CreateWebResourceResponse(
        body.get(), answer.status, reason.c_str(), wide_headers.c_str(), response.put());
    if (FAILED(hr))
        return hr;
    return args->put_Response(response.get());
}

}  // namespace brenwick::shell::webview2
