#include "host/log.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/utf8.h"
#include "host/log_file.h"
#include "host/log_mask.h"
#include "platform/standard_output.h"

namespace brenwick {
namespace {

std::mutex g_log_mutex;
log_mask g_mask{{}};  // guarded by g_log_mutex

bool is_printable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return false;
    // Invisible format and separator characters would hide in a log line.
    if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || cp == 0x2028 || cp == 0x2029 ||
        (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF) {
        return false;
    }
    return true;
}

}  // namespace

void log_line(std::string_view line) {
    std::string buffer;
    // One write per line, and one writer at a time, so lines from several
    // threads never interleave. A failed write is dropped.
    {
        std::lock_guard lock(g_log_mutex);
        buffer = g_mask.apply(line);
        buffer += '\n';
        (void)platform::write_standard_output(buffer);
    }
    buffer.pop_back();
    write_log_file(buffer);
}

void mask_log_links(const std::vector<std::string>& schemes) {
    log_mask mask(schemes);
    std::lock_guard lock(g_log_mutex);
    g_mask = std::move(mask);
}

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < path.size()) {
        const char32_t cp = next_code_point(path, pos);
        switch (cp) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            default:
                if (is_printable(cp)) {
                    append_utf8(out, cp);
                } else {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
                    out += hex;
                }
        }
    }
    out += '"';
    return out;
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += quoted_path(items[i]);
    }
    out += ']';
    return out;
}

}  // namespace brenwick
