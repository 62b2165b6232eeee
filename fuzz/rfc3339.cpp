// RFC 3339 date-times: a parsed time's written form parses back to the same
// time, and writing that again gives the same text.
#include "updater/rfc3339.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::updater;
    const auto text = fuzz::as_text(data, size);
    const auto parsed = parse_rfc3339(text);
    if (!parsed) {
        if (parsed.error().empty())
            fuzz::fail("failure without a text", text);
        return 0;
    }
    if (parsed->month < 1 || parsed->month > 12 || parsed->day < 1 || parsed->day > 31 ||
        parsed->hour > 23 || parsed->minute > 59 || parsed->second > 60 ||
        parsed->fraction.size() > 9 || parsed->offset_minutes <= -24 * 60 ||
        parsed->offset_minutes >= 24 * 60) {
        fuzz::fail("accepted a field out of range", text);
    }
    const auto written = format_rfc3339(*parsed);
    const auto again = parse_rfc3339(written);
    if (!again)
        fuzz::fail("written form does not parse", written, again.error());
    if (again->year != parsed->year || again->month != parsed->month || again->day != parsed->day ||
        again->hour != parsed->hour || again->minute != parsed->minute ||
        again->second != parsed->second || again->offset_minutes != parsed->offset_minutes) {
        fuzz::fail("written form parses to another time", text, written);
    }
    if (format_rfc3339(*again) != written)
        fuzz::fail("written form is not stable", written, format_rfc3339(*again));
    return 0;
}
