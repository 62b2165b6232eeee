#include "host/diagnosis_proxy.h"

namespace brenwick {

std::vector<std::pair<std::string, std::string>> proxy_lines(const std::string& prefix,
                                                             const updater::proxy_report& proxy) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (proxy.source.empty() && proxy.proxy.empty())
        return lines;
    const std::string source = proxy.source.empty() ? "unknown" : proxy.source;
    lines.emplace_back(prefix + "proxy",
                       (proxy.proxy.empty() ? "direct" : proxy.proxy) + " (" + source + ")");
    if (!proxy.proxy.empty()) {
        std::string auth = "none";
        if (!proxy.auth_scheme.empty())
            auth = proxy.auth_scheme + ", " +
                   (proxy.auth_result.empty() ? "not answered" : proxy.auth_result);
        lines.emplace_back(prefix + "proxy_auth", auth);
    }
    if (!proxy.note.empty())
        lines.emplace_back(prefix + "proxy_note", proxy.note);
    return lines;
}

}  // namespace brenwick
