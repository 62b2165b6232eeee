// The contract between the page's requests and the code that answers them:
// host commands, the capability decision and the updater facility. The
// window shell carries requests to these callbacks; the host and the updater
// implement them. Neither side needs the other's headers, only this one.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace brenwick::bridge {

// The answer to a page's request: a JSON value, or the text the page's
// promise is rejected with.
using result = std::expected<nlohmann::json, std::string>;

// Gives the answer to one page request. Call exactly once, from any thread.
using responder = std::function<void(result)>;

// A host command asked for by a page through `window.desktop.invoke`.
struct command_request {
    std::string name;
    nlohmann::json args;       // always an object
    std::string window_label;  // the calling window ("main")
    responder respond;
};

// Returns false when the name is not a host command, leaving the request
// as it was; the shell then rejects the call with "Command <name> not
// found". Otherwise it may take the request's parts (move them: a picture's
// text is not copied) and returns true. Must return at once.
using command_handler = std::function<bool(command_request&)>;

// One facility operation asked for by a page, for the capability decision.
struct facility_request {
    std::string window_label;
    bool from_app_page = false;  // top frame showing the app's own page
    std::string operation;       // for example "dialog:ask", "shell:open"
};

// Returns an empty value to allow, or the refusal text naming the operation.
using capability_check = std::function<std::expected<void, std::string>(const facility_request&)>;

// A progress event of an update download, already in the page's shape
// ({"event": "Started", "data": {"contentLength": 12}} and so on).
using update_event_sink = std::function<void(nlohmann::json)>;

// The updater facility. `check` answers null or an update object
// ({available, version, currentVersion, date, notes, rawManifest, rid});
// `download_and_install` takes the `rid` of a checked update.
struct updater_hooks {
    std::function<void(nlohmann::json options, responder)> check;
    std::function<void(std::uint64_t rid, update_event_sink, responder)> download_and_install;
};

}  // namespace brenwick::bridge
