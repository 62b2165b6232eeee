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

std::expected<connection_diagnosis, platform::module_error> diagnose_connections(
    const std::vector<std::string>& urls, const std::string& extra_ca_file,
    std::chrono::milliseconds limit) {
    auto entry = platform::load_own_module(BRENWICK_UPDATER_MODULE, "brenwick_updater_diagnose");
    if (!entry) {
        return std::unexpected(platform::module_error{
            entry.error().other_build, "cannot start the updater: " + entry.error().text});
    }
    using diagnose_fn = void (*)(const std::vector<std::string>*, const std::string*, long long,
                                 connection_diagnosis*);
    connection_diagnosis diagnosis;
    reinterpret_cast<diagnose_fn> (*entry)(&urls, &extra_ca_file, limit.count(), &diagnosis);
    return diagnosis;
}

}  // namespace brenwick::updater
