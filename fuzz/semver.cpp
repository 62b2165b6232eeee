// Semantic versions: the canonical text of a parsed version parses back to
// the same version (every field) and compares equal to it; comparison is
// antisymmetric between the input and a second version taken from it.
#include "updater/semver.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {

using brenwick::updater::semver;

bool same(const semver& a, const semver& b) {
    return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre == b.pre &&
           a.build == b.build;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    fuzz::pieces parts(fuzz::as_text(data, size), '\n');
    const auto first_text = parts.next();
    const auto second_text = parts.next();
    const auto first = parse_semver(first_text);
    if (!first) {
        if (first.error().empty())
            fuzz::fail("failure without a text", first_text);
        return 0;
    }
    const auto canonical = to_string(*first);
    const auto again = parse_semver(canonical);
    if (!again)
        fuzz::fail("canonical text does not parse", canonical, again.error());
    if (!same(*first, *again))
        fuzz::fail("canonical text parses to another version", first_text, canonical);
    if (compare_semver(*first, *again) != std::strong_ordering::equal)
        fuzz::fail("a version is not equal to itself", canonical);
    if (canonical != first_text)
        fuzz::fail("a strict version has another canonical text", first_text, canonical);
    if (const auto second = parse_semver(second_text)) {
        const auto ab = compare_semver(*first, *second);
        const auto ba = compare_semver(*second, *first);
        if ((ab == std::strong_ordering::less) != (ba == std::strong_ordering::greater) ||
            (ab == std::strong_ordering::equal) != (ba == std::strong_ordering::equal)) {
            fuzz::fail("comparison is not antisymmetric", first_text, second_text);
        }
    }
    return 0;
}
