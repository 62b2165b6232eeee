// The fixed routes of the HTTPS test fixture, for clients on another
// platform (the Windows HTTP client under Wine) that cannot run the test
// server in their own process.
#pragma once

#include <string>

#include "tests/unit/updater/support/https_server.h"

namespace brenwick::fixture {

// Adds the routes to `server`, whose address is `base` ("https://localhost:PORT");
// `plain_base` is the plain http server's. Every size and delay is a query
// parameter:
//   /bytes?size=N        N bytes, chunked (no Content-Length), in pieces
//   /sized?size=N        N bytes with Content-Length
//   /status?code=N       an empty answer with status N
//   /redirect?to=http    302 to /sized?size=16 on the plain http server
//   /redirect?to=https   302 to /sized?size=16 on the same server
//   /delay?ms=N          the head after N ms, then "late"
//   /trickle?ms=N        the head at once, then one byte every 50 ms for N ms
//   /headers             the request's headers as JSON: {"lower-case name": [values...]}
// Byte i of every generated body is i % 251, so a client can check order.
void add_routes(test::https_server& server, const std::string& base, const std::string& plain_base);

// Serves /sized?size=N on a plain http server, the target that a client must
// not follow a redirect from https to.
void add_plain_routes(httplib::Server& server);

}  // namespace brenwick::fixture
