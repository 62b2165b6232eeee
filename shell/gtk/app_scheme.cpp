#include "shell/gtk/app_scheme.h"

#include <brotli/decode.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace brenwick::shell::gtk {
namespace {

struct app_origin {
    std::string csp;
    GBytes* page = nullptr;  // expanded once, kept for the life of the process
};

std::vector<std::uint8_t> expand_brotli(const std::vector<std::uint8_t>& compressed) {
    std::vector<std::uint8_t> out;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t chunk[16384];
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        out.clear();
    return out;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* origin = static_cast<app_origin*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    if (path != "/index.html" && path != "/") {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(origin->page);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(origin->page)));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", origin->csp.c_str());
    soup_message_headers_append(headers, "Content-Type", "text/html; charset=utf-8");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

std::expected<void, std::string> register_app_scheme(WebKitWebContext* context,
                                                     const shell_options& options) {
    auto page = expand_brotli(options.page_brotli);
    if (page.empty())
        return std::unexpected(std::string("the embedded page is damaged and cannot be expanded"));
    auto* origin = new app_origin{options.content_security_policy, nullptr};
    origin->page = g_bytes_new(page.data(), page.size());
    webkit_web_context_register_uri_scheme(
        context, "app", serve, origin, +[](gpointer data) {
            auto* owned = static_cast<app_origin*>(data);
            g_bytes_unref(owned->page);
            delete owned;
        });
    // A secure origin, so the page gets the clipboard and https content is not
    // mixed. Not "local": that would break same-origin fetches.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "app");
    return {};
}

}  // namespace brenwick::shell::gtk
