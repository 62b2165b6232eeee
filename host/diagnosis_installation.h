// The diagnosis's lines about the installation: per machine or per user,
// the installer kind, what the running user may do with the program's
// folder, whether updates are offered, and every administrator's policy
// found, in force or ignored and from where.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/diagnosis.h"
#include "platform/installation.h"
#include "platform/policy.h"

namespace brenwick {

using report_lines = std::vector<std::pair<std::string, std::string>>;

// The lines ("key", "value") for these facts, policies and installer kind
// (empty reads as "unknown").
report_lines installation_lines(const platform::installation_facts& facts,
                                const platform::policy_set& policies,
                                std::string_view installer_kind);

// The same for the running program, read now at the settings' places.
report_lines installation_lines(const diagnosis_settings& settings);

}  // namespace brenwick
