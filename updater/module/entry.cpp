// The updater as a module of its own: the program loads it (and with it the
// HTTP, TLS, signature and ZIP libraries) only in the running instance, so a
// later launch that merely hands its arguments over never pays for them.
#include <string>

#include "platform/module_export.h"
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
