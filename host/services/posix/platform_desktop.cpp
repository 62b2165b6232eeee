// POSIX: without a window shell there is no desktop to reach, and no
// PowerShell either: every job fails instead of starting a program that a
// Linux desktop does not have.
#include <string>

#include "host/services/desktop.h"

namespace brenwick::services {
namespace {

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

}  // namespace

shell::desktop_operations& platform_desktop() {
    static no_desktop none;
    return none;
}

}  // namespace brenwick::services
