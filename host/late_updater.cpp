#include "host/late_updater.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace brenwick {

struct late_updater::state {
    using call = std::function<void(const std::expected<bridge::updater_hooks, std::string>&)>;

    std::mutex mutex;
    // Set once by load: the module's hooks, or the failure's text.
    std::optional<std::expected<bridge::updater_hooks, std::string>> loaded;
    // The calls made before that, in the order they came.
    std::vector<call> waiting;

    // Runs `forward` now when the load is over, else once it is (on the
    // loading thread). The hooks it reaches return at once: each runs its
    // work on a thread of its own.
    void when_loaded(call forward) {
        std::unique_lock lock(mutex);
        if (!loaded) {
            waiting.push_back(std::move(forward));
            return;
        }
        const auto& outcome = *loaded;
        lock.unlock();
        forward(outcome);
    }
};

late_updater::late_updater() : m_state(std::make_shared<state>()) {}

bridge::updater_hooks late_updater::hooks() const {
    bridge::updater_hooks hooks;
    hooks.check = [state = m_state](nlohmann::json options, bridge::responder respond) {
        state->when_loaded([options = std::move(options), respond = std::move(respond)](
                               const std::expected<bridge::updater_hooks, std::string>& module) {
            if (!module)
                respond(std::unexpected(module.error()));
            else
                module->check(options, respond);
        });
    };
    hooks.download_and_install = [state = m_state](std::uint64_t rid,
                                                   bridge::update_event_sink sink,
                                                   bridge::responder respond) {
        state->when_loaded([rid, sink = std::move(sink), respond = std::move(respond)](
                               const std::expected<bridge::updater_hooks, std::string>& module) {
            if (!module)
                respond(std::unexpected(module.error()));
            else
                module->download_and_install(rid, sink, respond);
        });
    };
    return hooks;
}

std::expected<void, platform::module_error> late_updater::load(const loader& load) {
    auto loaded = load();
    std::vector<state::call> waiting;
    {
        const std::scoped_lock lock(m_state->mutex);
        if (loaded)
            m_state->loaded.emplace(*loaded);
        else
            m_state->loaded.emplace(std::unexpected(loaded.error().text));
        waiting.swap(m_state->waiting);
    }
    // `loaded` is set and never changes again: read it without the lock.
    for (const auto& forward : waiting) forward(*m_state->loaded);
    if (!loaded)
        return std::unexpected(loaded.error());
    return {};
}

}  // namespace brenwick
