#include "updater/loader.h"

#include "platform/program_module.h"

namespace brenwick::updater {

std::expected<bridge::updater_hooks, platform::module_error> load_updater(updater_config config) {
    auto entry = platform::load_own_module(BRENWICK_UPDATER_MODULE, "brenwick_updater_create");
    if (!entry) {
        return std::unexpected(platform::module_error{
            entry.error().other_build, "cannot start the updater: " + entry.error().text});
    }
    using create_fn = bool (*)(updater_config*, bridge::updater_hooks*, std::string*);
    auto create = reinterpret_cast<create_fn>(*entry);
    bridge::updater_hooks hooks;
    std::string error;
    if (!create(&config, &hooks, &error))
        return std::unexpected(platform::module_error{false, error});
    return hooks;
}

}  // namespace brenwick::updater
