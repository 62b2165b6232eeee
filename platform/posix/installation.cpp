// The installation on Linux. The Debian package installs for the whole
// machine under /usr, but its update is handed to the desktop's package
// installer, which asks for the administrator's password itself; so the
// folder's rights and elevation are not asked here and an update stays
// offered to every user, as it always was.
#include "platform/installation.h"

#include "platform/scheme_registration.h"

namespace brenwick::platform {

installation_facts read_installation_facts() {
    installation_facts facts;
    if (const auto program = current_program_path()) {
        facts.program_folder = std::filesystem::path(*program).parent_path();
        facts.per_machine = program->starts_with("/usr/");
    }
    return facts;
}

}  // namespace brenwick::platform
