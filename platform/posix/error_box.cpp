/*
 * Ignores both texts and returns at once, so callers never wait here.
 */
#include "platform/error_box.h"

namespace brenwick::platform {

void show_error_box(std::string_view, std::string_view) {}

}  // namespace brenwick::platform
