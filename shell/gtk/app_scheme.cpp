#include "shell/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/app_page.h"
#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {
namespace {

struct app_origin {
    std::string csp;
    std::string page;  // expanded once, kept for the life of the process
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* origin = static_cast<const app_origin*>(data);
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
