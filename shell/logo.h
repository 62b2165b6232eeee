// The application's logo, the window icon of every backend: a purple
// rounded badge with a white graduation cap and a yellow tassel, drawn here
// so that one drawing serves every platform and size.
#pragma once

#include <cstdint>
#include <vector>

namespace brenwick::shell {

// The logo as `size` × `size` pixels, rows from the top, four bytes per
// pixel: red, green, blue and alpha, not premultiplied. Edges are
// antialiased. `size` is clamped to 1..1024.
std::vector<std::uint8_t> logo_rgba(int size);

}  // namespace brenwick::shell
