#include "shell/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "shell/app_page.h"
#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {
namespace {

struct app_origin {
    std::string csp;
    std::string page;  // expanded once, kept for the life of the process
};

// Whether the request loads the top document of its view. WebKit does not
// say which frame a scheme request is for, but the view's main resource is
// the top document's, and it is already the requested one when the top
// document itself is asked for; a frame's request (the app page framed by
// a tool) is for another address, or comes while the view shows another.
bool for_top_document(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    WebKitWebResource* main = view ? webkit_web_view_get_main_resource(view) : nullptr;
    const char* main_uri = main ? webkit_web_resource_get_uri(main) : nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    return main_uri && uri && std::string_view(main_uri) == uri;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* origin = static_cast<const app_origin*>(data);
    if (!for_top_document(request)) {
        const gerror_ptr error(g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                           "the app page is only a top document"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const page_response answer =
        serve_app_path(raw_path ? raw_path : "", origin->page, origin->csp);
    if (answer.status != 200) {
        const gerror_ptr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                                           raw_path ? raw_path : ""));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The page outlives every stream made from it.
    const gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_data(
        answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr));
    const gobject_ptr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::expected<void, std::string> register_app_scheme(WebKitWebContext* context,
                                                     const shell_options& options) {
    auto page = expand_page(options.page_brotli);
    if (!page)
        return std::unexpected(page.error());
    auto* origin = new app_origin{options.content_security_policy, std::move(*page)};
    webkit_web_context_register_uri_scheme(
        context, "app", serve, origin,
        +[](gpointer data) { delete static_cast<app_origin*>(data); });
    // A secure origin, so the page gets the clipboard and https content is not
    // mixed. Not "local": that would break same-origin fetches.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "app");
    return {};
}

}  // namespace brenwick::shell::gtk
