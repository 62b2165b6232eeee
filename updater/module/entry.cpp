// The updater as a module of its own: the program loads it (and with it the
// HTTP, TLS, signature and ZIP libraries) only in the running instance, so a
// later launch that merely hands its arguments over never pays for them.
#include <chrono>
#include <string>
#include <vector>

#include "platform/module_export.h"
#include "updater/connection_check.h"
#include "updater/facility.h"

BRENWICK_MODULE_BUILD_ENTRY()

BRENWICK_MODULE_EXPORT bool brenwick_updater_create(brenwick::updater::updater_config* config,
                                                    brenwick::bridge::updater_hooks* hooks,
                                                    std::string* error) {
    auto endpoints = brenwick::updater::checked_endpoints(config->endpoints);
    if (!endpoints) {
        *error = endpoints.error();
        return false;
    }
    config->endpoints = std::move(*endpoints);
    *hooks = brenwick::updater::make_updater_hooks(std::move(*config));
    return true;
}

BRENWICK_MODULE_EXPORT void brenwick_updater_diagnose(
    const std::vector<std::string>* urls, const std::string* extra_ca_file, long long limit_ms,
    brenwick::updater::connection_diagnosis* out) {
    *out = brenwick::updater::run_connection_checks(*urls, *extra_ca_file,
                                                    std::chrono::milliseconds(limit_ms));
}
