// The updater facility as the window shell offers it to the page: check,
// then download-and-install of a checked update by its record id.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/bridge_contract.h"
#include "updater/config.h"

namespace brenwick::updater {

// The start-up check of the configured endpoints: each must be an absolute
// address using https. Returns their normalised forms, or "The configured
// updater endpoint must use a secure protocol like `https`." (or the address
// parser's text); the host must then not offer the facility.
std::expected<std::vector<std::string>, std::string> checked_endpoints(
    const std::vector<std::string>& endpoints);

// Builds the bridge hooks over `config`, whose endpoints have passed
// `checked_endpoints`. Both operations run on a thread of their own and
// answer through the responder; nothing throws out of them.
// `check` answers null or {available: true, version, currentVersion, date,
// notes, rawManifest, rid}; the record stays kept under `rid`. When the
// config's `refusal` gives a reason, `check` sends no request, logs the
// reason through the config's `log` and answers null.
// `download_and_install` downloads, verifies and installs the record `rid`,
// sending progress events to the sink; on success the program ends and the
// responder is not called (unless a test's exit hook returns: then null).
// While one runs, another fails at once with "an update is already being
// downloaded and installed". The manifest and the download are bounded by
// the config's `max_manifest_bytes` and `max_download_bytes`.
bridge::updater_hooks make_updater_hooks(updater_config config);

}  // namespace brenwick::updater
