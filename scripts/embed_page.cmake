# Writes the build settings into the page's settings block, compresses the
# page with Brotli and emits it as a C++ byte array.
#   -DPAGE=ui/index.html -DOUT=embedded_page.cpp -DWORK=<dir>
#   -DSERVICE_DOMAIN=... -DMAIN_HOST=... -DCONTENT_HOST=...
file(READ ${PAGE} page)
set(settings "{\"serviceDomain\": \"${SERVICE_DOMAIN}\", \"mainHost\": \"${MAIN_HOST}\", \"contentHost\": \"${CONTENT_HOST}\"}")
string(REGEX MATCH "/\\*build-settings\\*/[^\n]*/\\*end-build-settings\\*/" block "${page}")
if(NOT block)
  message(FATAL_ERROR "${PAGE} has no /*build-settings*/ ... /*end-build-settings*/ block")
endif()
string(REPLACE "${block}" "/*build-settings*/${settings}/*end-build-settings*/" page "${page}")
file(WRITE ${WORK}/index.html "${page}")

find_program(BROTLI brotli REQUIRED)
execute_process(COMMAND ${BROTLI} --best --force --output=${WORK}/index.html.br ${WORK}/index.html
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "brotli failed on ${WORK}/index.html")
endif()

file(READ ${WORK}/index.html.br hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ui/index.html by scripts/embed_page.cmake.
#include <cstddef>
#include <cstdint>
#include <span>

namespace brenwick {
namespace {
const std::uint8_t k_page[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> embedded_page_brotli() { return k_page; }

}  // namespace brenwick
")
