// The identity of this build: its version and an id made when its build
// folder was configured ("1.0.2+3f9a0c1d2e4b"). The program and the modules
// it loads pass objects to each other whose layout only one build knows, so
// a module of another build (a torn upgrade) must be refused, not called.
#pragma once

#include <string_view>

namespace brenwick {

std::string_view build_identity();

}  // namespace brenwick
