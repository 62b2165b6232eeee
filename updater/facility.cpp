#include "updater/facility.h"

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "common/url.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/install.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

// Shared by the hooks and the threads they start, so a request still
// running when the shell drops its hooks keeps what it uses alive.
struct facility_state {
    updater_config config;
    std::mutex lock;
    std::map<std::uint64_t, update_record> records;
    std::uint64_t next_rid = 1;
    bool installing = false;  // a download-and-install is under way
};

// The failure text of a download-and-install asked for while another one runs.
constexpr std::string_view k_already_installing =
    "an update is already being downloaded and installed";

// Runs `work` on a thread of its own; an escaping exception becomes the
// responder's failure text instead of ending the program.
void run_detached(bridge::responder respond, std::function<void(const bridge::responder&)> work) {
    // The thread owns both callables because the hook returns at once. `work` gets the responder
    // by reference, so it is still here for the handlers below to answer with.
    std::thread([respond = std::move(respond), work = std::move(work)] {
        try {
            work(respond);
        } catch (const std::exception& e) {
            respond(std::unexpected(std::string(e.what())));
        } catch (...) {
            respond(std::unexpected(std::string("unexpected updater failure")));
        }
    }).detach();
}

// Absent `date` and `notes` become explicit nulls, so the page finds the same seven keys in each
// answer.
json record_answer(const update_record& record, std::uint64_t rid) {
    const auto text_or_null = [](const std::optional<std::string>& t) {
        return t ? json(*t) : json(nullptr);
    };
    return {{"available", true},
            {"version", record.version},
            {"currentVersion", record.current_version},
            {"date", text_or_null(record.date)},
            {"notes", text_or_null(record.notes)},
            {"rawManifest", record.raw_manifest},
            {"rid", rid}};
}

void check(const std::shared_ptr<facility_state>& state, const json& options,
           const bridge::responder& respond) {
    auto parsed = parse_check_options(options);
    if (!parsed) {
        respond(std::unexpected(parsed.error()));
        return;
    }
    // Asked before any request, on every check: a policy may change while
    // the program runs. (A record checked before the refusal began may
    // still be installed: it was offered while updates were.)
    if (state->config.refusal) {
        if (const auto refused = state->config.refusal()) {
            if (state->config.log)
                state->config.log(*refused);
            respond(json(nullptr));
            return;
        }
    }
    auto result = check_for_update(state->config, *parsed);
    if (!result) {
        respond(std::unexpected(result.error()));
        return;
    }
    if (!*result) {
        respond(json(nullptr));
        return;
    }
    std::uint64_t rid = 0;
    {
        std::lock_guard guard(state->lock);
        rid = state->next_rid++;
        state->records.emplace(rid, **result);
    }
    respond(record_answer(**result, rid));
}

void download_and_install(const std::shared_ptr<facility_state>& state, std::uint64_t rid,
                          const bridge::update_event_sink& sink, const bridge::responder& respond) {
    std::optional<update_record> record;
    bool busy = false;
    {
        std::lock_guard guard(state->lock);
        if (const auto it = state->records.find(rid); it != state->records.end()) {
            record = it->second;
            // One installer at a time, whichever records the requests name.
            busy = std::exchange(state->installing, true);
        }
    }
    if (busy) {
        respond(std::unexpected(std::string(k_already_installing)));
        return;
    }
    if (!record) {
        respond(std::unexpected("unknown update record " + std::to_string(rid)));
        return;
    }
    // Cleared before the answer goes out (and on an exception), so a failed
    // attempt can be repeated as soon as its caller hears of it.
    class installing_guard {
    public:
        explicit installing_guard(facility_state& state) : m_state(state) {}
        installing_guard(const installing_guard&) = delete;
        installing_guard& operator=(const installing_guard&) = delete;
        ~installing_guard() { release(); }
        void release() {
            std::lock_guard guard(m_state.lock);
            m_state.installing = false;
        }

    private:
        facility_state& m_state;
    } installing(*state);
    const auto on_event = [&](const download_event& event) {
        if (sink) {
            sink(to_json(event));
        }
    };
    auto outcome = [&]() -> std::expected<void, std::string> {
        auto bytes = download_and_verify(*record, state->config.pubkey, on_event,
                                         state->config.max_download_bytes, state->config.pace);
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        return install_update(*bytes, state->config, record->version);
    }();
    installing.release();
    if (!outcome) {
        respond(std::unexpected(outcome.error()));
        return;
    }
    respond(json(nullptr));
}

}  // namespace

// Stops at the first address that fails, so the caller gets either the whole list in its given
// order or one error. An empty list succeeds with an empty result.
std::expected<std::vector<std::string>, std::string> checked_endpoints(
    const std::vector<std::string>& endpoints) {
    std::vector<std::string> out;
    for (const auto& endpoint : endpoints) {
        auto parsed = parse_url(endpoint);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        if (parsed->scheme != "https") {
            return std::unexpected(std::string(
                "The configured updater endpoint must use a secure protocol like `https`."));
        }
        out.push_back(parsed->href);
    }
    return out;
}

bridge::updater_hooks make_updater_hooks(updater_config config) {
    auto state = std::make_shared<facility_state>();
    state->config = std::move(config);
    bridge::updater_hooks hooks;
    // Each hook and each thread holds its own `shared_ptr` copy, which is what keeps the state
    // alive after the hooks are gone.
    hooks.check = [state](json options, bridge::responder respond) {
        run_detached(std::move(respond), [state, options = std::move(options)](const auto& r) {
            check(state, options, r);
        });
    };
    hooks.download_and_install = [state](std::uint64_t rid, bridge::update_event_sink sink,
                                         bridge::responder respond) {
        run_detached(std::move(respond), [state, rid, sink = std::move(sink)](const auto& r) {
            download_and_install(state, rid, sink, r);
        });
    };
    return hooks;
}

}  // namespace brenwick::updater
