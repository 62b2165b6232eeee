// The updater facility of a module that loads after the window is up.
//
// The updater module brings the HTTP, TLS, signature and ZIP libraries with
// it; the page's first frame needs none of them, so the running instance
// loads it off the main thread once its window exists. The facility's hooks
// exist from the start and are handed to the shell at once: a call that
// comes before the module is ready is kept, in order, and goes to the
// module from the loading thread once it is (the caller, the shell's main
// thread, never waits); a call after a failed load is answered with the
// failure.
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "common/bridge_contract.h"
#include "platform/program_module.h"

namespace brenwick {

class late_updater {
public:
    using loader = std::function<std::expected<bridge::updater_hooks, platform::module_error>()>;

    late_updater();

    // The hooks for the shell; they stay valid after this object is gone.
    bridge::updater_hooks hooks() const;

    // Runs `load` on the calling thread and lets the waiting calls go on.
    // Call once. Returns the module's failure, if any.
    std::expected<void, platform::module_error> load(const loader& load);

private:
    struct state;
    std::shared_ptr<state> m_state;
};

}  // namespace brenwick
