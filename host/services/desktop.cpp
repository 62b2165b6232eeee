#include "host/services/desktop.h"

#include <atomic>
#include <string>

#include "host/services/powershell_desktop.h"

namespace brenwick::services {
namespace {

std::atomic<shell::desktop_operations*> g_chosen{nullptr};

// Without a window shell there is no desktop to reach on Linux, and no
// PowerShell either: every job fails instead of starting a program that a
// Linux desktop does not have.
class no_desktop final : public shell::desktop_operations {
public:
    std::expected<void, std::string> copy_image(const std::filesystem::path&) override {
        return fail();
    }
    std::expected<std::string, std::string> choose_folder(const std::string&) override {
        return fail();
    }
    std::expected<void, std::string> print_pictures(const std::vector<std::string>&) override {
        return fail();
    }
    std::expected<void, std::string> show_folder(const std::string&) override { return fail(); }
    std::expected<void, std::string> share(const std::string&, const std::string&,
                                           const std::string&) override {
        return fail();
    }

private:
    static std::unexpected<std::string> fail() {
        return std::unexpected(std::string("no desktop session"));
    }
};

shell::desktop_operations& platform_desktop() {
#if defined(_WIN32)
    return powershell_desktop();
#else
    static no_desktop none;
    return none;
#endif
}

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
