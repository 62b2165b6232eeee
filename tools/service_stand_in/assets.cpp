/*
 * Looks up built-in files by URL path and picks a content type from a path's ending. The lookup is
 * a linear scan for an exact, case-sensitive match.
 */
#include "assets.h"

#include <string>

namespace brenwick::service {

const embedded_asset* find_asset(std::string_view url_path) {
    std::string wanted(url_path);
    // A folder address means its index page: "/tools/a/" is looked up as "/tools/a/index.html",
    // while "/tools/a" stays as it is and finds no page.
    if (wanted.ends_with('/')) {
        wanted += "index.html";
    }
    for (const auto& asset : embedded_assets()) {
        if (asset.path == wanted) {
            return &asset;
        }
    }
    return nullptr;
}

std::string_view content_type_for(std::string_view path) {
    struct mapping {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr mapping k_types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".json", "application/json; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [extension, type] : k_types) {
        if (path.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace brenwick::service
