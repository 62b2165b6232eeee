#include "common/build_identity.h"

namespace brenwick {

std::string_view build_identity() {
    return BRENWICK_BUILD_IDENTITY;
}

}  // namespace brenwick
