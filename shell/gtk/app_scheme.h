// Serves the embedded page from the private app origin.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace brenwick::shell::gtk {

// Registers the "app" scheme on `context`: "app://localhost/index.html"
// answers the expanded page with the content-security policy header; any
// other address is not found. Fails when the embedded page cannot be
// expanded: a launcher without its page is of no use.
std::expected<void, std::string> register_app_scheme(WebKitWebContext* context,
                                                     const shell_options& options);

}  // namespace brenwick::shell::gtk
