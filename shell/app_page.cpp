#include "shell/app_page.h"

#include <brotli/decode.h>

#include <array>

#include "shell/page_rules.h"

namespace brenwick::shell {

std::expected<std::string, std::string> expand_page(std::span<const std::uint8_t> compressed) {
    const auto damaged = [] {
        return std::unexpected(std::string("the embedded page is damaged and cannot be expanded"));
    };
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return damaged();
    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<std::uint8_t, 16384> chunk{};
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()),
                   static_cast<std::size_t>(next_out - chunk.data()));
    }
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after a complete stream are damage too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || out.empty())
        return damaged();
    return out;
}

std::string top_document_policy(std::string_view content_security_policy) {
    std::string policy(content_security_policy);
    while (!policy.empty() && (policy.back() == ' ' || policy.back() == ';')) policy.pop_back();
    if (!policy.empty())
        policy += "; ";
    policy += "frame-ancestors 'none'";
    return policy;
}

page_response serve_app_path(std::string_view path, std::string_view page,
                             std::string_view content_security_policy) {
    if (path != "/index.html" && path != "/") {
        return {404, "Not Found", {{"Content-Type", "text/plain; charset=utf-8"}}, {}};
    }
    // The page holds the login and the bridge: no other page may frame it
    // (a tool's frame that framed it would run it with its origin and
    // storage). Both headers, for engines that know only the older one.
    return {200,
            "OK",
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Content-Security-Policy", top_document_policy(content_security_policy)},
             {"X-Frame-Options", "DENY"}},
            page};
}

std::string app_path_of(std::string_view address, std::string_view app_prefix) {
    if (!is_app_address(address, app_prefix))
        return {};
    std::string_view rest = address.substr(app_prefix.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    return "/" + std::string(rest);
}

}  // namespace brenwick::shell
