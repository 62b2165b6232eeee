// The updater as a module of its own: the program loads it (and with it the
// HTTP, TLS, signature and ZIP libraries) only in the running instance, so a
// later launch that merely hands its arguments over never pays for them.
#include <string>

#include "updater/facility.h"

extern "C" __attribute__((visibility("default"))) bool brenwick_updater_create(
    brenwick::updater::updater_config* config, brenwick::shell::updater_hooks* hooks,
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
