// What tests may change while the stand-in runs: the update offer and
// replacement bodies for the launcher's documents.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "documents.h"

namespace brenwick::service {

enum class installer_mode { good, tampered, missing };

struct update_control {
    std::optional<std::string> version;  // nothing: the manifest answers 204
    manifest_layout layout = manifest_layout::flat;
    installer_mode installer = installer_mode::good;
};

struct document_override {
    int status = 200;
    std::string body;
};

class service_state {
public:
    update_control update() const;
    void set_update(update_control control);

    // The replacement for document `name` ("data.json", "notice.json",
    // "update.json", "events"), if a test set one.
    std::optional<document_override> override_for(const std::string& name) const;
    void set_override(const std::string& name, document_override value);
    void clear_override(const std::string& name);

    // Replacement addresses for catalogue tools, by tool id, so a test can
    // open a tool with extra query options (for example "?auto=print").
    std::map<std::string, std::string> tool_urls() const;
    void set_tool_url(const std::string& id, std::string url);

private:
    mutable std::mutex m_mutex;
    update_control m_update;
    std::map<std::string, document_override> m_overrides;
    std::map<std::string, std::string> m_tool_urls;
};

}  // namespace brenwick::service
