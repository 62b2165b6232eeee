/*
 * Looks the desktop up afresh on each call; use_desktop swaps one atomic pointer, so its choice
 * counts from the next lookup on any thread.
 */
#include "host/services/desktop.h"

#include <atomic>

namespace brenwick::services {
namespace {

std::atomic<shell::desktop_operations*> g_chosen{nullptr};

}  // namespace

shell::desktop_operations& current_desktop() {
    if (auto* chosen = g_chosen.load())
        return *chosen;
    if (auto* loaded = shell::loaded_desktop())
        return *loaded;
    return platform_desktop();
}

void use_desktop(shell::desktop_operations* operations) {
    g_chosen.store(operations);
}

}  // namespace brenwick::services
