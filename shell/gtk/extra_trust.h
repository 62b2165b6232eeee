// Trust for a private certificate authority in demo and test builds.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace brenwick::shell::gtk {

// Allows, for each of its host names and addresses, every certificate in
// "server.pem" beside `ca_file` that the authority in `ca_file` issued. The
// webview has no way to add an authority, so the authority is checked here
// and the certificates it issued are allowed one by one. Does nothing when a
// file is missing or a certificate was not issued by the authority.
void trust_extra_authority(WebKitWebContext* context, const std::string& ca_file);

}  // namespace brenwick::shell::gtk
