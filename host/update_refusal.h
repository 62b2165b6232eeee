// Whether the update check may offer an update now: a policy may have
// turned updates off, and a per-machine installation is updated by its
// administrator, not by a user who could not install the update.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/installation.h"
#include "platform/policy.h"

namespace brenwick {

// The log line of a check that a policy stopped, before its source.
inline constexpr const char* k_updates_off_by_policy =
    "업데이트가 정책으로 꺼져 있습니다 (DisableUpdates)";

// The log line of a check that the per-machine rule stopped.
inline constexpr const char* k_updated_by_administrator =
    "관리자가 설치한 브렌윅은 관리자가 업데이트합니다";

// Whether an update may be offered to this user of this installation: a
// per-user installation always; a per-machine one when the user can write
// its folder (the update's installer needs nothing more) or can elevate
// (the installer asks for consent, which this user can give). A fact left
// unknown (Linux, where the package installer asks for a password itself)
// never refuses.
bool update_offered_for(const platform::installation_facts& facts);

// Why no update is offered now, or none: the policy first (it holds for
// every installation), then the per-machine rule. The text is the log's.
std::optional<std::string> update_refusal(const platform::policy_set& policies,
                                          const platform::installation_facts& facts);

// A log line for each entry of `policies` that is ignored ("정책 무시됨: ..."),
// so an administrator whose value has the wrong form learns why it has no effect.
std::vector<std::string> ignored_policy_lines(const platform::policy_set& policies);

// One line about one entry, for the log and the report: its name (or the
// place), the value or why it is ignored, and the source.
std::string policy_entry_text(const platform::policy_entry& entry);

// The refusal the updater asks before each check: reads the policies at
// `places` and the installation afresh, logs the ignored entries and gives
// update_refusal's answer.
std::function<std::optional<std::string>()> make_update_refusal(platform::policy_places places);

}  // namespace brenwick
